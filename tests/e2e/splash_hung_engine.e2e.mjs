// An engine whose ffprobe never answers "-version", in the real program against the local
// distribution mirror: the test run is stopped, the engine is downloaded again and the main
// window shows; when the served engine hangs the same way, the splash shows its error with
// Retry and Quit. Runs once tools/dist-mirror is built.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { identifier, launch, mirrorBinary, startMirror } from './lib/quorvane.mjs';
import { sampleSplash } from './lib/splash.mjs';
import { mainWindowShown } from './lib/x11.mjs';

const skip = mirrorBinary ? false : 'the distribution mirror is not built';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-hung-engine-'));

after(() => fs.rmSync(work, { recursive: true, force: true }));

/** A stand-in ffprobe that notes its process id and then sleeps as that process. */
function hangingProgram(name) {
  const pidFile = path.join(work, `${name}.pid`);
  const file = path.join(work, name);
  fs.writeFileSync(file, `#!/bin/sh\necho $$ > '${pidFile}'\nexec sleep 3600\n`, { mode: 0o755 });
  return { file, pidFile };
}

/** An engine folder with the system's ffmpeg and an ffprobe that never answers. */
function installHungEngine(dataHome, name) {
  const engine = path.join(dataHome, identifier, 'ffmpeg');
  fs.mkdirSync(engine, { recursive: true });
  fs.symlinkSync('/usr/bin/ffmpeg', path.join(engine, 'ffmpeg'));
  const stub = hangingProgram(name);
  fs.copyFileSync(stub.file, path.join(engine, 'ffprobe'));
  fs.chmodSync(path.join(engine, 'ffprobe'), 0o755);
  return stub;
}

/** Whether the stand-in that wrote `pidFile` ran and has been ended. */
function ranAndEnded(pidFile) {
  const pid = fs.existsSync(pidFile) ? fs.readFileSync(pidFile, 'utf8').trim() : '';
  return pid !== '' && !fs.existsSync(`/proc/${pid}`);
}

describe('an installed ffprobe that never answers', { skip }, () => {
  const dataHome = path.join(work, 'installed-hangs');
  let mirror;
  let program;

  after(async () => {
    try {
      await program?.close();
    } finally {
      await mirror?.stop();
    }
  });

  test('is stopped, the engine is downloaded again and the main window shows', async () => {
    const installed = installHungEngine(dataHome, 'installed-ffprobe');
    mirror = await startMirror({ dataDir: path.join(work, 'mirror-good') });
    program = await launch({ dataHome });
    await program.use('splashscreen');
    const seen = await sampleSplash(program);
    const failed = seen.find((s) => s.error);
    assert.equal(failed, undefined, failed?.message);
    assert.ok(
      seen.some((s) => s.checklist),
      'the checklist of a download was shown',
    );
    await program.waitFor(() => mainWindowShown(program.display), {
      what: 'the main window to be shown',
    });
    const engine = path.join(program.appData, 'ffmpeg');
    assert.deepEqual(fs.readdirSync(engine).sort(), ['ffmpeg', 'ffprobe']);
    assert.ok(
      fs.readFileSync(path.join(engine, 'ffprobe')).equals(fs.readFileSync('/usr/bin/ffprobe')),
      'the served ffprobe took the stand-in’s place',
    );
    assert.ok(ranAndEnded(installed.pidFile), 'the stand-in that never answered was ended');
  });
});

describe('an engine that hangs again after the download', { skip }, () => {
  const dataHome = path.join(work, 'served-hangs');
  let mirror;
  let program;

  after(async () => {
    try {
      await program?.close();
    } finally {
      await mirror?.stop();
    }
  });

  test('ends in the splash’s error with Retry and Quit, and Quit ends the program', async (t) => {
    const installed = installHungEngine(dataHome, 'installed-ffprobe-2');
    const served = hangingProgram('served-ffprobe');
    mirror = await startMirror({
      dataDir: path.join(work, 'mirror-hanging'),
      args: ['--ffprobe', served.file],
    });
    const started = Date.now();
    program = await launch({ dataHome });
    await program.use('splashscreen');
    // Each test run is ended after 20 s, so two of them with a download between end well
    // within this limit, which bounds only a run that is never ended.
    const seen = await sampleSplash(program, undefined, { timeout: 150_000 });
    const failed = seen.at(-1);
    assert.ok(failed?.error, `the error block: ${JSON.stringify(failed)}`);
    t.diagnostic(`the error showed ${((Date.now() - started) / 1000).toFixed(1)} s after launch`);
    assert.equal(failed.message, 'FFprobe binary failed verification');
    assert.ok(
      seen.some((s) => s.checklist),
      'the engine was downloaded again before the error',
    );
    assert.equal(failed.checklist, false);
    const buttons = await program.run(
      `return ['btn-retry', 'btn-quit'].map((id) => {
         const box = document.getElementById(id).getBoundingClientRect();
         return box.width > 0 && box.height > 0;
       });`,
    );
    assert.deepEqual(buttons, [true, true], 'Retry and Quit are shown');
    assert.ok(ranAndEnded(installed.pidFile), 'the installed stand-in was ended');
    assert.ok(ranAndEnded(served.pidFile), 'the served stand-in was ended');
    assert.equal(mainWindowShown(program.display), false, 'the main window waits');
    await program.screenshot('splash-engine-hangs');

    // The driver loses the window while it reports the click, so its answer is an error.
    const quit = await program.session.find('#btn-quit');
    await program.session.click(quit).catch(() => {});
    assert.equal(await program.waitForExit(), 0);
  });
});
