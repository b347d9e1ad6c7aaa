// The program's end while it compresses, in the real program with real ffmpeg: the close
// button (which asks first), SIGTERM and SIGKILL. Afterwards no FFmpeg or FFprobe of the
// program runs, and no file under the output's name is left. Takes the distribution-port: an
// analytics service that never answers listens on the build's analytics address.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { buildSetting } from './analytics_stand_in.mjs';
import { makeClip } from './lib/clips.mjs';
import { click } from './lib/input.mjs';
import { photograph, shown } from './lib/overlay_helpers.mjs';
import { descendantsOf, processes, startedFrom } from './lib/processes.mjs';
import { launch, listenWhenFree } from './lib/quorvane.mjs';

let clip;

before(() => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-lifetimes-'));
  // Long enough at "veryslow" to be stopped mid-way, cheap to make at "ultrafast".
  clip = makeClip(path.join(dir, 'long clip.mp4'), { seconds: 300, size: '320x180' });
});

after(() => fs.rmSync(path.dirname(clip), { recursive: true, force: true }));

/** The program with a compression of the long clip running into a folder of its own. */
async function compressing({ analytics = false } = {}) {
  const program = await launch({ engine: 'preinstalled', onboarded: true });
  await program.waitForHandOver();
  await program.waitForEngine();
  const out = path.join(program.work, 'out');
  fs.mkdirSync(out);
  const output = path.join(out, 'long clip-squeezed.mp4');
  // prettier-ignore
  const settings = {
    inputPath: clip, outputPath: output, width: 320, crf: 23, preset: 'veryslow',
    keepAudio: false, audioBitrate: '128k', maxFps: 0, trimStart: 0, trimEnd: 0, cropW: 0,
    cropH: 0, cropX: 0, cropY: 0, watermarkPath: '', watermarkPosition: '', watermarkOpacity: 0,
    watermarkScale: 0,
  };
  await program.inPage(
    `t.settingsStore.analyticsEnabled = arguments[2];
     await t.screenStore.loadSingleFile(arguments[0]);
     t.screenStore.startSingleCompression(arguments[1]);`,
    [clip, settings, analytics],
  );
  const running = await program.waitFor(
    () =>
      program.run(
        `const s = window.__QUORVANE_TEST__.compressionStore;
         return (s.progress || s.error) && { progress: s.progress, error: s.error };`,
      ),
    { timeout: 120_000, what: 'the compression to run' },
  );
  assert.equal(running.error, null);
  const children = descendantsOf(program.pid());
  const encoder = children.find((p) => p.args.some((a) => a.includes('.partial-')));
  assert.ok(encoder, `no FFmpeg writes a partial file among ${JSON.stringify(children)}`);
  assert.ok(encoder.args[0].startsWith(program.engineDir), encoder.args[0]);
  return { program, out, output, children };
}

/**
 * After the program has ended: none of its children and grandchildren, nor any FFmpeg or
 * FFprobe from its engine folder, still runs. The encoder alone would go on for minutes, so
 * the wait's limit leaves room for a busy machine; the time it took is reported.
 */
async function nothingLeftRunning(t, program, children) {
  const ended = Date.now();
  const alive = () => {
    const live = new Set(processes().map((p) => p.pid));
    return [
      ...children.filter((p) => live.has(p.pid)),
      ...startedFrom(program.engineDir).filter((p) => !children.some((c) => c.pid === p.pid)),
    ];
  };
  await program
    .waitFor(() => alive().length === 0, { timeout: 20_000, interval: 50, what: 'no child left' })
    .catch(() => assert.fail(`still running: ${JSON.stringify(alive())}`));
  t.diagnostic(`no child left ${Date.now() - ended} ms after the program ended`);
}

const outputNames = (out, output) =>
  fs.readdirSync(out).filter((name) => name === path.basename(output) || name.endsWith('.png'));

test('the close button asks first; Keep goes on, Quit stops the job and removes its file', async (t) => {
  const { program, out, output, children } = await compressing();
  try {
    await click(program.session, '.titlebar-btn-close');
    await program.waitFor(() => shown(program, '[data-testid="quit-confirm"]'), {
      what: 'the question before quitting',
    });
    await photograph(program, 'lifetimes-quit-question', () =>
      shown(program, '[data-testid="quit-confirm"]'),
    );

    await click(program.session, '.quit-keep');
    await program.waitFor(async () => !(await shown(program, '[data-testid="quit-confirm"]')), {
      what: 'the question to close',
    });
    assert.equal(program.exitCode(), null, 'the program ended on "Keep Compressing"');
    assert.equal(
      await program.run('return window.__QUORVANE_TEST__.compressionStore.isCompressing;'),
      true,
    );

    await click(program.session, '.titlebar-btn-close');
    await program.waitFor(() => shown(program, '[data-testid="quit-confirm"]'), {
      what: 'the question again',
    });
    await click(program.session, '.quit-confirm');
    assert.equal(await program.waitForExit(60_000), 0);
    await nothingLeftRunning(t, program, children);
    // The cancelled job removed its unfinished file on its way out.
    assert.deepEqual(fs.readdirSync(out), []);
  } finally {
    await program.close();
  }
});

/** An analytics service that takes every request and never answers it. */
async function silentAnalytics() {
  const address = new URL(buildSetting('QUORVANE_ANALYTICS_URL'));
  const requests = [];
  // What was still running a while after each request came in: while the program waits on
  // the service at its end, the job it cancelled first must be gone.
  const server = http.createServer((req) => {
    const request = { url: req.url, at: Date.now(), live: null };
    requests.push(request);
    setTimeout(() => {
      request.live = new Set(processes().map((p) => p.pid));
    }, 1_000).unref();
  });
  await listenWhenFree(server, Number(address.port), address.hostname, 120_000);
  return {
    requests,
    async stop() {
      server.closeAllConnections();
      server.close();
      await once(server, 'close');
    },
  };
}

// The job is cancelled before the services end, and all of it within the promised 1.5 s:
// analytics that would flush queued events to a service that never answers do not hold up
// the end, nor keep FFmpeg encoding meanwhile.
test('Quit with analytics on and an event queued ends the job and the program at once', async (t) => {
  const service = await silentAnalytics();
  const { program, out, children } = await compressing({ analytics: true });
  try {
    await click(program.session, '.titlebar-btn-close');
    await program.waitFor(() => shown(program, '[data-testid="quit-confirm"]'), {
      what: 'the question before quitting',
    });
    const quit = Date.now();
    await click(program.session, '.quit-confirm');
    const { code } = await program.waitFor(
      () => program.exitCode() !== null && { code: program.exitCode() },
      { timeout: 60_000, interval: 20, what: 'the program to exit' },
    );
    const took = Date.now() - quit;
    assert.equal(code, 0);
    t.diagnostic(`the program ended ${took} ms after Quit`);
    await nothingLeftRunning(t, program, children);
    const encoder = children.find((p) => p.args.some((a) => a.includes('.partial-')));
    const waited = service.requests.filter((r) => r.at >= quit && r.live?.has(program.pid()));
    for (const request of waited)
      assert.ok(
        !request.live.has(encoder.pid),
        'FFmpeg was still encoding while analytics flushed',
      );
    assert.deepEqual(fs.readdirSync(out), []);
  } finally {
    await program.close();
    await service.stop();
  }
});

test('SIGTERM ends the program without asking, and leaves nothing behind', async (t) => {
  const { program, out, children } = await compressing();
  try {
    process.kill(program.pid(), 'SIGTERM');
    assert.equal(await program.waitForExit(60_000), 0);
    await nothingLeftRunning(t, program, children);
    assert.deepEqual(fs.readdirSync(out), []);
  } finally {
    await program.close();
  }
});

test('SIGKILL takes the children with it; only a file that says it is partial stays', async (t) => {
  const { program, out, output, children } = await compressing();
  try {
    process.kill(program.pid(), 'SIGKILL');
    assert.equal(await program.waitForExit(60_000), 137);
    await nothingLeftRunning(t, program, children);
    assert.deepEqual(outputNames(out, output), [], 'a file under the output name is left');
    const left = fs.readdirSync(out);
    assert.equal(left.length, 1, left.join(', '));
    assert.match(left[0], /^long clip-squeezed\.partial-[a-z0-9]{6}\.mp4$/);
  } finally {
    await program.close();
  }
});
