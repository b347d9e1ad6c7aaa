// A poster frame never replaces a file the user did not choose to replace: a dropped clip is
// squeezed in the real program to the name the save dialog offers, beside a picture that
// already has the poster's name; that picture stays as it was and the poster takes a free name.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { makeClip } from './lib/clips.mjs';
import { confirmDialog } from './lib/dialogs.mjs';
import { boxOf, click } from './lib/input.mjs';
import { dropIntoWorkspace } from './lib/drop.mjs';
import { launch } from './lib/quorvane.mjs';

// Anything that runs FFmpeg may take long on a busy machine.
const FFMPEG_WAIT = 180_000;

const source = process.env.QUORVANE_DROP_SOURCE;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-poster-name-'));
const videos = path.join(work, 'videos');
const clip = path.join(videos, 'trip.mp4');
const planted = path.join(videos, 'trip-squeezed-poster.png');
let program;

const shown = (css, what = css) =>
  program.waitFor(() => boxOf(program.session, css), { timeout: FFMPEG_WAIT, what });

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  fs.mkdirSync(videos, { recursive: true });
  makeClip(clip, { seconds: 2, size: '320x180' });
  fs.writeFileSync(planted, 'a picture of my own, named as the poster would be');
  program = await launch({
    engine: 'preinstalled',
    dataHome: path.join(work, 'data'),
    onboarded: true,
  });
  await program.waitForHandOver();
  await dropIntoWorkspace(program, source, [clip], { timeout: FFMPEG_WAIT });
});

after(async () => {
  try {
    await program?.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('the poster beside a new output takes a free name and leaves the picture there', async () => {
  await click(program.session, '[data-testid="squeeze"]');
  // The name offered is new, so the dialog asks nothing about replacing.
  await confirmDialog(program, source, 'Save compressed video');
  const result = await program.waitFor(
    () => program.run('return window.__QUORVANE_TEST__.compressionStore.result;'),
    { timeout: FFMPEG_WAIT, what: 'the result of the compression' },
  );
  assert.equal(result.outputPath, path.join(videos, 'trip-squeezed.mp4'));
  assert.equal(result.posterPath, path.join(videos, 'trip-squeezed-poster-2.png'));
  assert.equal(
    fs.readFileSync(planted, 'utf8'),
    'a picture of my own, named as the poster would be',
  );
  const poster = fs.readFileSync(result.posterPath);
  assert.equal(poster.subarray(1, 4).toString(), 'PNG');
});
