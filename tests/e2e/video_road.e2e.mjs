// The page's road through a video in the real program with real ffmpeg: probe a file into
// probeStore, compress it with live progress into compressionStore, and cancel a second job.
// Analytics is on, so the events the road sends are seen at a loopback stand-in; it holds
// the distribution-port, as the analytics address is on the local mirror's port.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { makeClip } from './lib/clips.mjs';
import { launch } from './lib/quorvane.mjs';
import { startAnalyticsStandIn, waitForEvent } from './analytics_stand_in.mjs';

let program;
let service;
let clips;

function settingsFor(inputPath, outputPath) {
  // prettier-ignore
  return {
    inputPath, outputPath, width: 320, crf: 23, preset: 'slow', keepAudio: true,
    audioBitrate: '128k', maxFps: 30, trimStart: 0, trimEnd: 0, cropW: 0, cropH: 0, cropX: 0,
    cropY: 0, watermarkPath: '', watermarkPosition: '', watermarkOpacity: 0, watermarkScale: 0,
  };
}

before(async () => {
  service = await startAnalyticsStandIn();
  // The stand-in opener records what the result view would open.
  program = await launch({ engine: 'preinstalled', opener: 'stand-in' });
  const dir = path.join(program.work, 'videos');
  fs.mkdirSync(dir);
  clips = {
    dir,
    short: makeClip(path.join(dir, 'short clip.mp4'), {
      seconds: 3,
      size: '480x270',
    }),
    long: makeClip(path.join(dir, 'long.mov'), {
      seconds: 60,
      size: '1280x720',
    }),
  };
  await program.waitForHandOver();
  await program.run('window.__QUORVANE_TEST__.settingsStore.analyticsEnabled = true;');
});

after(async () => {
  try {
    await program?.close();
  } finally {
    await service?.stop();
  }
});

test('a probe fills probeStore.videoMeta', async () => {
  const state = await program.inPage(
    `await t.probeStore.loadVideo(arguments[0]);
     return { meta: t.probeStore.videoMeta, error: t.probeStore.error, loading: t.probeStore.isLoading };`,
    [clips.short],
  );
  assert.equal(state.error, null);
  assert.equal(state.loading, false);
  const meta = state.meta;
  assert.equal(meta.width, 480);
  assert.equal(meta.height, 270);
  assert.equal(meta.codec, 'h264');
  assert.equal(meta.hasAudio, true);
  assert.equal(meta.fileName, 'short clip.mp4');
  assert.equal(meta.filePath, clips.short);
  assert.equal(meta.fileSize, fs.statSync(clips.short).size);
  assert.ok(Math.abs(meta.duration - 3) < 0.2, `duration ${meta.duration}`);

  const failed = await program.inPage(
    `await t.probeStore.loadVideo(arguments[0]);
     return { meta: t.probeStore.videoMeta, error: t.probeStore.error };`,
    [path.join(clips.dir, 'missing.mp4')],
  );
  assert.equal(failed.meta, null);
  assert.match(failed.error, /^Failed to load video: /);
});

test('a compression shows progress and ends with its result', async () => {
  const output = path.join(clips.dir, 'long-squeezed.mp4');
  await program.inPage(
    `window.__e2eJob = t.compressionStore.startCompression(arguments[0]);
     return null;`,
    [settingsFor(clips.long, output)],
  );
  const progress = await program.waitFor(
    () => program.run('return window.__QUORVANE_TEST__.compressionStore.progress;'),
    { timeout: 60_000, what: 'the first progress payload' },
  );
  assert.deepEqual(Object.keys(progress).sort(), [
    'currentTime',
    'estimatedSize',
    'fps',
    'percent',
    'speed',
  ]);
  assert.ok(progress.percent >= 0 && progress.percent <= 100);
  assert.equal(
    await program.run('return window.__QUORVANE_TEST__.compressionStore.isCompressing;'),
    true,
  );

  const end = await program.inPage(
    `await window.__e2eJob;
     const s = t.compressionStore;
     return { result: s.result, error: s.error, busy: s.isCompressing, progress: s.progress };`,
  );
  assert.equal(end.error, null);
  assert.equal(end.busy, false);
  assert.equal(end.result.outputPath, output);
  assert.equal(end.result.outputSize, fs.statSync(output).size);
  assert.equal(end.result.inputSize, fs.statSync(clips.long).size);
  assert.ok(fs.existsSync(end.result.posterPath), 'the poster frame is written');
  assert.equal(end.progress.percent, 100);

  // The result view opens the file and its folder by path; an address for a local file is
  // refused, and no page may write a file.
  assert.deepEqual(
    await program.invoke('plugin:opener|open_path', {
      path: output,
      with: null,
    }),
    {
      ok: true,
      value: null,
    },
  );
  const byAddress = await program.invoke('plugin:opener|open_url', {
    url: `file://${output}`,
    with: null,
  });
  assert.equal(byAddress.ok, false);
  assert.match(byAddress.value, /the scheme "file" is not allowed/);
  const written = await program.invoke('plugin:fs|write_file', {
    path: path.join(clips.dir, 'page-wrote-this'),
    data: [104, 105],
  });
  assert.equal(written.ok, false);
  assert.equal(fs.existsSync(path.join(clips.dir, 'page-wrote-this')), false);
  await program.waitFor(() => program.openedAddresses().length > 0, {
    what: 'the opener to run',
  });
  assert.deepEqual(program.openedAddresses(), [output]);
});

test('a cancel ends with neither result nor error and sends compression_cancelled only', async () => {
  const output = path.join(clips.dir, 'long-cancelled.mp4');
  await program.inPage(
    `window.__e2eJob = t.compressionStore.startCompression(arguments[0]);
     return null;`,
    [settingsFor(clips.long, output)],
  );
  await program.waitFor(
    () => program.run('return window.__QUORVANE_TEST__.compressionStore.progress;'),
    { timeout: 60_000, what: 'the job to run' },
  );
  const cancelled = await program.inPage(
    `await t.compressionStore.cancelCompression();
     const right = { busy: t.compressionStore.isCompressing, progress: t.compressionStore.progress };
     await window.__e2eJob;
     const s = t.compressionStore;
     return { right, result: s.result, error: s.error, busy: s.isCompressing, progress: s.progress };`,
  );
  assert.deepEqual(cancelled.right, { busy: false, progress: null });
  assert.equal(cancelled.result, null);
  assert.equal(cancelled.error, null);
  assert.equal(cancelled.busy, false);
  assert.equal(cancelled.progress, null);

  // A marker sent last: the client keeps order, so every event of the road precedes it.
  await program.run(`window.__QUORVANE_TEST__.trackEvent('e2e_road_end');`);
  await waitForEvent(program, service, (e) => e.name === 'e2e_road_end', 'the marker event');
  const names = service.events().map((e) => e.name);
  assert.deepEqual(names, [
    'file_selected',
    'compression_started',
    'compression_completed',
    'compression_started',
    'compression_cancelled',
    'e2e_road_end',
  ]);
  const started = service.events().find((e) => e.name === 'compression_started');
  assert.deepEqual(started.props, { preset: 'slow', crf: 23 });
});
