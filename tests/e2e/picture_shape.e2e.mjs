// A PAL 4:3 clip, whose 720 stored columns show as 768, in the real program: the workspace
// gives its size on screen, the crop editor shows the picture at that shape, a square drawn
// over it is a square in the output file, and a disc stays round.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { boxOf, click, drag } from './lib/input.mjs';
import { dropIntoWorkspace } from './lib/drop.mjs';
import { launch } from './lib/quorvane.mjs';
import { windowCentre } from './lib/x11.mjs';

const source = process.env.QUORVANE_DROP_SOURCE;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-shape-'));
const clip = path.join(work, 'pal.mp4');
// Anything that runs FFmpeg may take long on a busy machine.
const FFMPEG_WAIT = 180_000;
let program;

const shown = (css, what = css) =>
  program.waitFor(() => boxOf(program.session, css), { timeout: FFMPEG_WAIT, what });
const store = (expression) => program.run(`return window.__QUORVANE_TEST__.${expression};`);

/** The bounding box of the bright pixels of the file's frame at 1 s. */
function discBox(file) {
  const [width, height] = execFileSync(
    'ffprobe',
    ['-v', 'error', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', file],
    { encoding: 'utf8' },
  )
    .trim()
    .split(',')
    .map(Number);
  // prettier-ignore
  const raw = execFileSync('ffmpeg', [
    '-v', 'error', '-ss', '1', '-i', file, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-',
  ], { maxBuffer: 16 * 1024 * 1024 });
  let [left, top, right, bottom] = [width, height, -1, -1];
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++)
      if (raw[y * width + x] > 128) {
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
  return { width, height, discW: right - left + 1, discH: bottom - top + 1 };
}

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  // 2 s of a white disc drawn round at 768 x 576, stored in 720 columns of 16:15 pixels.
  // prettier-ignore
  execFileSync('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x204060:s=768x576:r=25:d=2',
    '-vf', "geq=lum='if(lt(hypot(X-384\\,Y-288)\\,110)\\,235\\,p(X\\,Y))':cb='p(X\\,Y)':cr='p(X\\,Y)',scale=720:576,setsar=16/15,format=yuv420p",
    '-c:v', 'libx264', '-preset', 'ultrafast', clip,
  ]);
  program = await launch({
    engine: 'preinstalled',
    dataHome: path.join(work, 'data'),
    onboarded: true,
  });
  await program.waitForHandOver();
  await dropIntoWorkspace(program, source, [clip], { timeout: FFMPEG_WAIT });
  await shown('[data-testid="poster-button"] img', 'the poster in the header');
});

after(async () => {
  try {
    await program?.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('the workspace and the crop editor show the picture at its shape on screen', async () => {
  const header = await program.run(
    `return document.querySelector('[data-testid="workspace"] header').innerText;`,
  );
  assert.match(header, /768×576/);
  assert.match(header, /4:3/);

  await click(program.session, '[data-tab="crop"]');
  await shown('[data-testid="crop-box"] img', 'the poster in the crop editor');
  const box = await boxOf(program.session, '[data-testid="crop-box"]');
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `box ${box.width} x ${box.height}`);
  // The poster itself has that shape: the picture is not stretched into the box.
  const poster =
    await program.run(`const img = document.querySelector('[data-testid="crop-box"] img');
    return [img.naturalWidth, img.naturalHeight];`);
  assert.deepEqual(poster, [320, 240]);

  // A square on screen: three eighths of the box's width, half its height.
  await drag(program.session, '[data-testid="crop-box"]', [0.3, 0.25], [0.675, 0.75]);
  const crop = await program.run(`const s = window.__QUORVANE_TEST__.editorStore;
    return [s.cropW, s.cropH, s.cropX, s.cropY];`);
  // In the stored pixels FFmpeg crops: 270 columns of 16:15 pixels are 288 on screen.
  assert.ok(Math.abs(crop[0] - 270) <= 4 && Math.abs(crop[1] - 288) <= 4, `crop ${crop}`);

  for (const [appearance, locale] of [
    ['light', 'en'],
    ['dark', 'en'],
    ['light', 'de'],
    ['dark', 'ja'],
  ]) {
    await program.setLook(appearance, locale);
    // Each picture waits past the tabs' colour transitions.
    await click(program.session, '[data-tab="crop"]');
    await shown('[data-testid="crop-rect"]', 'the crop rectangle');
    await new Promise((resolve) => setTimeout(resolve, 400));
    await program.screenshot(`picture-shape-crop-${appearance}-${locale}`);
    await click(program.session, '[data-tab="watermark"]');
    await shown('[data-testid="watermark-preview"]', 'the watermark preview');
    await new Promise((resolve) => setTimeout(resolve, 400));
    await program.screenshot(`picture-shape-watermark-${appearance}-${locale}`);
    await click(program.session, '[data-tab="compress"]');
    await new Promise((resolve) => setTimeout(resolve, 400));
    await program.screenshot(`picture-shape-compress-${appearance}-${locale}`);
  }
  await program.setLook('light', 'en');
});

test('the square drawn on screen is a square in the output, the disc round', async () => {
  const [cropW, cropH] = await program.run(`const s = window.__QUORVANE_TEST__.editorStore;
    return [s.cropW, s.cropH];`);
  const onScreen = Math.round((cropW * 16) / 15);
  await click(program.session, '[data-tab="compress"]');
  const size =
    await program.run(`return [...document.querySelectorAll('[data-panel="compress"] span')]
    .map((s) => s.textContent.trim()).find((t) => /^\\d+ × \\d+$/.test(t));`);
  const [shownW, shownH] = size.split(' × ').map(Number);
  assert.ok(Math.abs(shownW - onScreen) <= 2 && Math.abs(shownH - cropH) <= 2, `shown ${size}`);

  await click(program.session, '[data-testid="squeeze"]');
  // The save dialog opens at the default path beside the input; Return takes it.
  const dialog = await program.waitFor(
    () => windowCentre(program.display, 'Save compressed video'),
    { what: 'the save dialog' },
  );
  execFileSync(source, ['type', String(dialog[0]), String(dialog[1]), ''], {
    env: { ...process.env, DISPLAY: program.display },
    timeout: 30_000,
  });
  const result = await program.waitFor(() => store('compressionStore.result'), {
    timeout: FFMPEG_WAIT,
    what: 'the compression result',
  });
  const made = discBox(result.outputPath);
  // The size the panel showed is the size made.
  assert.deepEqual([made.width, made.height], [shownW, shownH]);
  assert.ok(Math.abs(made.discW - made.discH) <= 3, `disc ${made.discW} x ${made.discH}`);
});
