// The splash page in the real program: the first-start checklist with a download held half
// way, the hand-over to the main window, the fast second start, a failing server with Retry
// and Quit, and a stalled server given up after the stall limit. A stand-in serves the
// program's fixed distribution address on the local mirror's port, so this test holds the
// distribution-port lock.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { distPort, launch, listenWhenFree, testBinary } from './lib/quorvane.mjs';
import { SPLASH_STATE, sampleSplash } from './lib/splash.mjs';
import { mainWindowShown, topLevelWindows } from './lib/x11.mjs';

const DIST_PORT = distPort;
const dropSource = process.env.QUORVANE_DROP_SOURCE;
const MiB = 1024 * 1024;
const HELD_AT = 16 * MiB;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-splash-'));

/** An engine archive with the system's programs, padded so that the download takes a while. */
function makeArchive() {
  const dir = path.join(work, 'archive');
  fs.mkdirSync(dir);
  for (const name of ['ffmpeg', 'ffprobe'])
    fs.copyFileSync(`/usr/bin/${name}`, path.join(dir, name));
  fs.writeFileSync(path.join(dir, 'README.bin'), Buffer.alloc(40 * MiB));
  const file = path.join(work, 'engine.zip');
  execFileSync('zip', ['-0', '-j', '-q', file, 'ffmpeg', 'ffprobe', 'README.bin'], { cwd: dir });
  return fs.readFileSync(file);
}

/** The distribution server: it can fail the manifest or hold the archive part way. */
async function startStandIn(archive) {
  const digest = crypto.createHash('sha256').update(archive).digest('hex');
  const state = {
    requests: [],
    failing: false,
    failDelayMs: 0,
    holdAt: null,
    held: null,
    release: () => {},
  };
  const server = http.createServer(async (req, res) => {
    state.requests.push(req.url);
    if (req.url === '/ffmpeg/latest.json') {
      if (state.failing) {
        await sleep(state.failDelayMs); // a server slow to fail, when a test asks for one
        res.writeHead(500, { 'Content-Type': 'text/plain' });
        res.end('the server is down');
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(
        JSON.stringify({
          version: '7.1',
          files: { 'linux-x64': 'builds/engine.zip' },
          checksums: 'checksums.txt',
        }),
      );
    } else if (req.url === '/ffmpeg/checksums.txt') {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end(`${digest}  engine.zip\n`);
    } else if (req.url === '/ffmpeg/builds/engine.zip') {
      res.writeHead(200, {
        'Content-Type': 'application/zip',
        'Content-Length': archive.length,
      });
      let from = 0;
      if (state.holdAt !== null) {
        res.write(archive.subarray(0, state.holdAt));
        from = state.holdAt;
        await state.held;
      }
      res.end(archive.subarray(from));
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await listenWhenFree(server, DIST_PORT, '127.0.0.1', 300_000);
  return {
    state,
    hold(at) {
      state.holdAt = at;
      state.held = new Promise((resolve) => (state.release = resolve));
    },
    release() {
      state.release();
      state.holdAt = null;
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

async function click(program, id) {
  const element = await program.session.find(`#${id}`);
  await program.session.click(element);
}

let server;
let archive;

before(async () => {
  archive = makeArchive();
  server = await startStandIn(archive);
});

after(async () => {
  await server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

describe('a first start that downloads the engine', () => {
  const dataHome = path.join(work, 'first-start');
  let program;

  after(async () => {
    server.release();
    await program?.close();
  });

  test('shows the checklist with the download progress, then the main window', async () => {
    server.hold(HELD_AT);
    program = await launch({ dataHome });
    await program.use('splashscreen');
    const held = await program.waitFor(
      async () => {
        const state = await program.run(SPLASH_STATE);
        return state.detail.startsWith('16 MB') ? state : null;
      },
      { what: 'the download to reach the held point' },
    );
    assert.equal(held.loader, false);
    assert.equal(held.checklist, true);
    assert.equal(held.progress, true);
    assert.equal(held.error, false);
    assert.deepEqual(held.steps, {
      init: 'step done',
      check: 'step done',
      download: 'step active',
      extract: 'step dim',
      verify: 'step dim',
    });
    assert.equal(held.detail, '16 MB / 40 MB');
    assert.equal(held.bar, `${((HELD_AT / archive.length) * 100).toFixed(1)}%`);
    // Past the bar's width transition.
    await sleep(500);
    await program.screenshot('splash-checklist-download');
    program.screenshotScreen('splash-checklist-download-screen');
    assert.equal(mainWindowShown(program.display), false, 'the main window waits');

    server.release();
    await program.waitFor(() => mainWindowShown(program.display), {
      what: 'the main window to be shown',
    });
    assert.equal(await program.handleOf('splashscreen'), null, 'the splash window is gone');
    const engine = path.join(program.appData, 'ffmpeg');
    assert.deepEqual(fs.readdirSync(engine).sort(), ['ffmpeg', 'ffprobe']);
    await program.invoke('plugin:window|close', { label: 'main' }).catch(() => {});
    assert.equal(await program.waitForExit(), 0);
  });

  test('a second start shows only the loader and hands over', async () => {
    // No hold outlives the first start, even one that failed half way.
    server.release();
    await program?.close();
    program = null;
    const before = server.state.requests.length;
    program = await launch({ dataHome });
    await program.use('splashscreen').catch(() => {});
    const seen = await sampleSplash(program, async (_state, sampled) => {
      if (sampled.length === 1) await program.screenshot('splash-loader').catch(() => {});
    });
    await program.waitFor(() => mainWindowShown(program.display), {
      what: 'the main window to be shown',
    });
    assert.ok(
      seen.every((s) => s.loader && !s.checklist && !s.progress && !s.error),
      JSON.stringify(seen.find((s) => !s.loader || s.checklist || s.progress || s.error)),
    );
    // The main page may already have asked for the release manifest; the engine's files stay.
    assert.deepEqual(
      server.state.requests.slice(before).filter((url) => url.startsWith('/ffmpeg/')),
      [],
      'nothing is downloaded again',
    );
  });
});

describe('closing the splash window during setup', () => {
  let program;

  after(async () => {
    server.release();
    await program?.close();
  });

  test('ends the program mid-download, without the main window', async () => {
    server.hold(HELD_AT);
    program = await launch({ dataHome: path.join(work, 'closed-mid-download') });
    await program.use('splashscreen');
    await program.waitFor(
      async () => (await program.run(SPLASH_STATE)).detail.startsWith('16 MB'),
      { what: 'the download to reach the held point' },
    );
    const splash = topLevelWindows(program.display).find(
      (w) => w.viewable && !(w.width === 900 && w.height === 710),
    );
    assert.ok(splash, 'the splash window is on screen');
    // What a window manager sends for Alt+F4.
    execFileSync(dropSource, ['close', splash.id], {
      env: { ...process.env, DISPLAY: program.display },
    });
    assert.equal(await program.waitForExit(3_000), 0);
    assert.equal(mainWindowShown(program.display), false);
  });
});

describe('a server that fails', () => {
  let program;
  let watching = true;
  let mainEverShown = false;

  before(async () => {
    server.state.failing = true;
    program = await launch();
    // The main window must stay hidden throughout, up to the very end of the process.
    (async () => {
      while (watching) {
        if (mainWindowShown(program.display)) mainEverShown = true;
        await sleep(50); // the watch's sampling period, until the suite ends
      }
    })();
  });

  after(async () => {
    watching = false;
    server.state.failing = false;
    server.state.failDelayMs = 0;
    await program?.close();
  });

  test('shows the error block with the server’s text', async () => {
    await program.use('splashscreen');
    const failed = await program.waitFor(
      async () => {
        const state = await program.run(SPLASH_STATE);
        return state.error ? state : null;
      },
      { what: 'the error block' },
    );
    assert.equal(failed.message, 'Manifest request failed with status: 500 Internal Server Error');
    assert.equal(failed.loader, false);
    assert.equal(failed.checklist, false);
    assert.equal(failed.progress, false);
    await program.screenshot('splash-error');
  });

  test('Retry runs again from the loader', async () => {
    const asked = server.state.requests.filter((url) => url === '/ffmpeg/latest.json').length;
    // The retried request answers late, so the loader stays on screen for a while.
    server.state.failDelayMs = 3000;
    await click(program, 'btn-retry');
    const retrying = await program.run(SPLASH_STATE);
    assert.equal(retrying.loader, true);
    assert.equal(retrying.error, false);
    assert.equal(retrying.checklist, false);
    assert.ok(Object.values(retrying.steps).every((c) => c === 'step dim'));
    await program.screenshot('splash-retry-loader');

    const failedAgain = await program.waitFor(
      async () => {
        const state = await program.run(SPLASH_STATE);
        return state.error ? state : null;
      },
      { what: 'the error block after Retry' },
    );
    assert.equal(
      failedAgain.message,
      'Manifest request failed with status: 500 Internal Server Error',
    );
    assert.equal(
      server.state.requests.filter((url) => url === '/ffmpeg/latest.json').length,
      asked + 1,
    );
  });

  test('Quit ends the process with 0 and the main window never shows', async () => {
    // The driver loses the window while it reports the click, so its answer is an error.
    await click(program, 'btn-quit').catch(() => {});
    assert.equal(await program.waitForExit(), 0);
    watching = false;
    assert.equal(mainEverShown, false);
  });
});

describe('a server that stalls mid-body', () => {
  let program;

  after(async () => {
    server.release();
    await program?.close();
  });

  test('ends the download in the error block with Retry and Quit', async () => {
    server.hold(HELD_AT);
    // The stall limit, 30 s in use, is shortened in the tests' build of the program so that
    // the test does not wait it out.
    program = await launch({ binary: testBinary, env: { QUORVANE_STALL_LIMIT_MS: '3000' } });
    await program.use('splashscreen');
    const failed = await program.waitFor(
      async () => {
        const state = await program.run(SPLASH_STATE);
        return state.error ? state : null;
      },
      { timeout: 60_000, what: 'the error block after the stall' },
    );
    assert.equal(
      failed.message,
      'Download stream error: error decoding response body: the server sent nothing for 3 seconds',
    );
    const buttons = await program.run(
      `return ['btn-retry', 'btn-quit'].map((id) => {
         const box = document.getElementById(id).getBoundingClientRect();
         return box.width > 0 && box.height > 0;
       });`,
    );
    assert.deepEqual(buttons, [true, true], 'Retry and Quit are shown');
    assert.deepEqual(
      fs.readdirSync(path.join(program.appData, 'ffmpeg')),
      [],
      'no partial archive',
    );
    await program.screenshot('splash-stalled');
  });

  test('in the program users run ignores QUORVANE_STALL_LIMIT_MS: a longer stall is outlasted', async () => {
    server.release();
    await program?.close();
    server.hold(HELD_AT);
    program = await launch({ env: { QUORVANE_STALL_LIMIT_MS: '1000' } });
    await program.use('splashscreen');
    await program.waitFor(
      async () => (await program.run(SPLASH_STATE)).detail.startsWith('16 MB'),
      { what: 'the download to reach the held point' },
    );
    // The silence under test: three times what the variable asks for, counted from when the
    // page shows every byte sent before it, and well within the 30 s the program allows.
    await sleep(3000);
    server.release();
    const outcome = await program.waitFor(
      async () => {
        if (mainWindowShown(program.display)) return 'the main window';
        const state = await program.run(SPLASH_STATE).catch(() => null);
        return state?.error ? `the error block: ${state.message}` : null;
      },
      { timeout: 60_000, what: 'the main window or the error block after the stall' },
    );
    assert.equal(outcome, 'the main window');
  });
});
