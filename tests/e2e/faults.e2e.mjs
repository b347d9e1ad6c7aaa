// Compressions that meet faults, in the real program with real ffmpeg: an output disk that
// fills up, a source cut off inside, files that are no videos. Each result says what
// happened, in single and in bulk mode, and only whole results keep the output's names.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { makeClip } from './lib/clips.mjs';
import { photograph, shown } from './lib/overlay_helpers.mjs';
import { launch } from './lib/quorvane.mjs';

let program;
let dir;

// prettier-ignore
const settingsFor = (inputPath, outputPath, more = {}) => ({
  inputPath, outputPath, width: 320, crf: 30, preset: 'ultrafast', keepAudio: false,
  audioBitrate: '128k', maxFps: 0, trimStart: 0, trimEnd: 0, cropW: 0, cropH: 0, cropX: 0,
  cropY: 0, watermarkPath: '', watermarkPosition: '', watermarkOpacity: 0, watermarkScale: 0,
  ...more,
});

// The bulk panel's options that give the same command as settingsFor.
// prettier-ignore
const bulkOptions = {
  crf: 30, width: 99999, preset: 'ultrafast', keepAudio: false, audioBitrate: '128k',
  maxFps: 0, autoCrop: false,
};

/** A small tmpfs on `folder`, or the reason there can be none here (mounting needs root). */
function smallDisk(folder, bytes) {
  fs.mkdirSync(folder, { recursive: true });
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${bytes},mode=0777`, 'tmpfs', folder], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
  } catch (error) {
    return { reason: `no small disk can be mounted here: ${String(error.stderr || error)}` };
  }
  return { unmount: () => execFileSync('umount', ['-l', folder]) };
}

/** Runs one file through the single-file screens and answers where they end. */
function singleRun(settings) {
  return program.inPage(
    `const [settings] = arguments;
     t.screenStore.goHome();
     await t.screenStore.loadSingleFile(settings.inputPath);
     t.screenStore.startSingleCompression(settings);
     while (t.screenStore.screen === 'compressing') await frame();
     await frame();
     return { screen: t.screenStore.screen, result: t.compressionStore.result,
              error: t.screenStore.errorMessage };`,
    [settings],
  );
}

/** Runs the files through the bulk screens into `folder`; answers the items at the end. */
function bulkRun(paths, folder) {
  return program.inPage(
    `const [paths, folder, options] = arguments;
     t.screenStore.goHome();
     await t.screenStore.loadBulkFiles(paths);
     t.bulkStore.setOutputFolder(folder);
     await t.screenStore.startBulkRun(options);
     await frame();
     return { screen: t.screenStore.screen, files: t.bulkStore.files };`,
    [paths, folder, bulkOptions],
  );
}

const text = (css) =>
  program.run(
    `return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.replace(/\\s+/g, ' ').trim());`,
    [css],
  );

before(async () => {
  program = await launch({ engine: 'preinstalled', onboarded: true });
  dir = path.join(program.work, 'videos');
  fs.mkdirSync(dir);
  await program.waitForHandOver();
  await program.waitForEngine();
});

after(async () => {
  await program?.close();
});

test('a full output disk: the cut poster goes, the result says why; a video that cannot fit fails', async (t) => {
  const clip = makeClip(path.join(dir, 'clip.mp4'), {
    seconds: 2,
    size: '320x240',
    faststart: true,
  });
  // The same command into a roomy folder tells how much room the video takes.
  const measured = await singleRun(settingsFor(clip, path.join(dir, 'measure.mp4')));
  assert.equal(measured.screen, 'done', JSON.stringify(measured));
  const pages = Math.ceil(measured.result.outputSize / 4096);

  // Room for the video and one page more: not for its poster frame.
  const full = path.join(program.work, 'full disk');
  const disk = smallDisk(full, (pages + 1) * 4096);
  if (disk.reason) return t.skip(disk.reason);
  try {
    const single = await singleRun(settingsFor(clip, path.join(full, 'clip-squeezed.mp4')));
    assert.equal(single.screen, 'done', JSON.stringify(single));
    assert.equal(single.result.posterPath, '');
    assert.match(single.result.posterError, /^The disk that holds the output folder .* is full/);
    assert.deepEqual(fs.readdirSync(full), ['clip-squeezed.mp4']);
    assert.equal(await shown(program, '.result-notices'), true);
    const [notice] = await text('.result-notice');
    assert.match(notice, /poster frame could not be saved\. The disk that holds .* is full/);
    await photograph(program, 'faults-result-no-poster', () => shown(program, '.result-notices'));

    fs.rmSync(path.join(full, 'clip-squeezed.mp4'));
    const bulk = await bulkRun([clip], full);
    assert.equal(bulk.screen, 'bulk-done');
    assert.equal(bulk.files[0].status, 'done');
    assert.equal(bulk.files[0].result.posterPath, '');
    assert.deepEqual(fs.readdirSync(full), ['clip-squeezed.mp4']);
    assert.deepEqual(await text('[data-testid="bulk-row-notice"]'), ['No poster frame']);
    await photograph(program, 'faults-bulk-no-poster', () =>
      shown(program, '[data-testid="bulk-row-notice"]'),
    );

    // A far larger video: FFmpeg fails on the full disk and its unfinished file goes.
    fs.rmSync(path.join(full, 'clip-squeezed.mp4'));
    const failed = await singleRun(
      settingsFor(clip, path.join(full, 'big.mp4'), { crf: 5, preset: 'medium' }),
    );
    assert.equal(failed.screen, 'error', JSON.stringify(failed));
    assert.match(
      failed.error,
      /^Compression failed: The disk that holds the output folder .*full disk is full \(FFmpeg: .*No space left on device.*\)\.$/,
    );
    assert.deepEqual(fs.readdirSync(full), []);
    await program.screenshot('faults-full-disk-error');
  } finally {
    disk.unmount();
  }
});

test('a source cut off inside: the result says where it ended, in single and bulk mode', async () => {
  const whole = makeClip(path.join(dir, 'whole.mp4'), {
    seconds: 6,
    size: '320x180',
    faststart: true,
  });
  const bytes = fs.readFileSync(whole);
  const cut = path.join(dir, 'cut.mp4');
  fs.writeFileSync(cut, bytes.subarray(0, Math.floor(bytes.length * 0.4)));

  const single = await singleRun(settingsFor(cut, path.join(dir, 'cut-squeezed.mp4')));
  assert.equal(single.screen, 'done', JSON.stringify(single));
  assert.ok(single.result.endedEarlyAt > 0.5 && single.result.endedEarlyAt < 4.5);
  assert.ok(fs.existsSync(path.join(dir, 'cut-squeezed.mp4')), 'the output stays');
  const [notice] = await text('.result-notice');
  assert.match(notice, /^The source ended early, at 0:0\d of 0:06:/);
  await photograph(program, 'faults-result-ended-early', () => shown(program, '.result-notices'));

  const out = path.join(dir, 'bulk');
  fs.mkdirSync(out);
  const bulk = await bulkRun([cut, whole], out);
  assert.deepEqual(
    bulk.files.map((f) => f.status),
    ['done', 'done'],
  );
  const notices = await text('[data-testid="bulk-row-notice"]');
  assert.equal(notices.length, 1, notices.join(' | '));
  assert.match(notices[0], /^Source ended at 0:0\d$/);
});

test('files that are no videos say why FFprobe could not read them', async () => {
  const empty = path.join(dir, 'empty.mp4');
  fs.writeFileSync(empty, '');
  const notes = path.join(dir, 'notes.mp4');
  fs.writeFileSync(notes, 'a text file with a video name\n');
  for (const file of [empty, notes]) {
    const state = await program.inPage(
      `t.screenStore.goHome();
       await t.screenStore.loadSingleFile(arguments[0]);
       await frame();
       return { screen: t.screenStore.screen, error: t.screenStore.errorMessage };`,
      [file],
    );
    assert.equal(state.screen, 'error');
    assert.equal(
      state.error,
      `Failed to load video: ffprobe failed: ${file}: Invalid data found when processing input`,
    );
  }
  await program.screenshot('faults-not-a-video');
});
