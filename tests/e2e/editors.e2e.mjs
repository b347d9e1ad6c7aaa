// The trim and crop editors driven by real pointer input in the real program: handles dragged
// past either end of the strip, the letterbox detected by the real detector, a crop moved
// against the frame's edge and cleared by a click outside it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { boxOf, click, drag } from './lib/input.mjs';
import { dropIntoWorkspace } from './lib/drop.mjs';
import { launch } from './lib/quorvane.mjs';

const source = process.env.QUORVANE_DROP_SOURCE;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-editors-'));
const clip = path.join(work, 'letterbox.mp4');
let program;

const [TAB, PAGE_UP, END, HOME, ARROW_LEFT, ARROW_RIGHT] = [
  '\uE004',
  '\uE00E',
  '\uE010',
  '\uE011',
  '\uE012',
  '\uE014',
];

const store = () =>
  program.run(`const s = window.__QUORVANE_TEST__.editorStore;
    return { trimStart: s.trimStart, trimEnd: s.trimEnd,
             crop: [s.cropX, s.cropY, s.cropW, s.cropH] };`);

const shown = (css, what = css) => program.waitFor(() => boxOf(program.session, css), { what });

const fieldValue = (name) =>
  program.run(`return document.querySelector('[data-field="${name}"]').value;`);

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  // 6 s of 1280 x 720 whose picture is 1280 x 536 between black bars; no sound is needed.
  // prettier-ignore
  execFileSync('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1280x536:rate=25:duration=6',
    '-vf', 'pad=1280:720:0:92:black', '-c:v', 'libx264', '-preset', 'ultrafast', clip,
  ]);
  program = await launch({
    engine: 'preinstalled',
    dataHome: path.join(work, 'data'),
    onboarded: true,
  });
  await program.waitForHandOver();
  await dropIntoWorkspace(program, source, [clip]);
  await shown('[data-testid="poster-button"] img', 'the poster in the header');
});

after(async () => {
  try {
    await program?.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('the trim handles follow the pointer and keep the range in order', async () => {
  await click(program.session, '[data-tab="trim"]');
  await shown('[data-testid="trim-strip"] img', 'the strip');
  const strip = '[data-testid="trim-strip"]';

  // The end handle, centred on the strip's right edge, to the middle; then the start handle
  // from the left edge beyond it.
  await drag(program.session, strip, [1, 0.5], [0.5, 0.5]);
  let state = await store();
  assert.ok(Math.abs(state.trimEnd - 3) < 0.1, `end near 3 s: ${state.trimEnd}`);
  await drag(program.session, strip, [0, 0.5], [0.9, 0.5]);
  state = await store();
  assert.ok(Math.abs(state.trimStart - (state.trimEnd - 0.1)) < 1e-9, JSON.stringify(state));
  assert.equal(await fieldValue('start-time'), `0:0${(state.trimEnd - 0.1).toFixed(1)}`);

  // Carried past the strip's right end, the end handle means the end of the video.
  await drag(program.session, strip, [0.5, 0.5], [1.05, 0.5]);
  state = await store();
  assert.equal(state.trimEnd, 0);
  assert.equal(await fieldValue('end-time'), '0:06.0');
  await program.screenshot('editors-trim-dragged');
});

test('the detected letterbox becomes the crop, which moves only inside the frame', async () => {
  await click(program.session, '[data-tab="crop"]');
  await shown('[data-testid="crop-box"]', 'the crop box');
  await click(program.session, '[data-testid="crop-editor"] > button');
  const detected = await program.waitFor(
    async () => {
      const { crop } = await store();
      return crop[2] > 0 ? crop : null;
    },
    { what: 'the detected crop' },
  );
  const [x, y, w, h] = detected;
  // The picture between the bars, within the detector's rounding.
  assert.deepEqual([x, w], [0, 1280]);
  assert.ok(Math.abs(y - 92) <= 8 && Math.abs(h - 536) <= 16, `detected ${detected}`);
  await program.screenshot('editors-crop-detected');

  // Grabbed inside and carried far down: it stops at the bottom edge, its size unchanged.
  await drag(program.session, '[data-testid="crop-box"]', [0.5, 0.5], [0.5, 1.15]);
  assert.deepEqual((await store()).crop, [0, 720 - h, w, h]);

  // A plain click on the top bar, outside the crop, clears it.
  await drag(program.session, '[data-testid="crop-box"]', [0.5, 0.05], [0.5, 0.05], 1);
  assert.deepEqual((await store()).crop, [0, 0, 0, 0]);
});

test('a crop too small to encode is refused with its reason; the Compress tab follows the crop', async () => {
  await click(program.session, '[data-tab="crop"]');
  await shown('[data-testid="crop-box"]', 'the crop box');
  await drag(program.session, '[data-testid="crop-box"]', [0.25, 0.25], [0.75, 0.75]);
  const drawn = (await store()).crop;
  assert.ok(drawn[2] >= 600 && drawn[3] >= 340, `drawn ${drawn}`);

  const toasts = () =>
    program.run(`return [...document.querySelectorAll('[data-toast-type="warning"]')]
      .map((t) => t.innerText.trim()).filter(Boolean);`);
  for (const [appearance, locale] of [
    ['light', 'en'],
    ['dark', 'en'],
    ['light', 'de'],
    ['dark', 'ja'],
  ]) {
    await program.setLook(appearance, locale);
    await program.run(`const t = window.__QUORVANE_TEST__.toastStore;
      for (const toast of t.toasts) t.dismiss(toast.id);`);
    await click(program.session, '[data-tab="crop"]');
    await shown('[data-testid="crop-box"]', 'the crop box');
    // A drag along one row of the frame: wide, but without any height to encode.
    await drag(program.session, '[data-testid="crop-box"]', [0.3, 0.9], [0.6, 0.9]);
    assert.deepEqual((await store()).crop, drawn, 'the crop from before the drag');
    const shownToasts = await program.waitFor(
      async () => ((await toasts()).length > 0 ? toasts() : null),
      { what: 'the reason the crop was refused' },
    );
    if (locale === 'en') {
      assert.deepEqual(shownToasts, ['Crop too small: it needs at least 2\u00a0×\u00a02 pixels.']);
    }
    // Past the toast's slide-in.
    await new Promise((resolve) => setTimeout(resolve, 400));
    await program.screenshot(`editors-crop-too-small-${appearance}-${locale}`);

    // The crop is the picture: no width past it.
    await click(program.session, '[data-tab="compress"]');
    const chips = await program.run(
      `return [...document.querySelectorAll('[data-chips="width"] button')].map((b) => Number(b.textContent));`,
    );
    assert.equal(chips.at(-1), drawn[2], `chips ${chips}`);
    // Past the tabs' colour transitions.
    await new Promise((resolve) => setTimeout(resolve, 400));
    await program.screenshot(`editors-compress-cropped-${appearance}-${locale}`);
  }
  await program.setLook('light', 'en');

  // A short drag that runs off the frame's right edge: a few pixels wide, which the encoder
  // takes, so it stays.
  await click(program.session, '[data-tab="crop"]');
  await drag(program.session, '[data-testid="crop-box"]', [0.997, 0.1], [1.1, 0.4]);
  const [, , width, height] = (await store()).crop;
  assert.ok(
    width > 0 && width < 16 && height > 200,
    `a narrow strip is kept: ${width} × ${height}`,
  );
  await program.run('window.__QUORVANE_TEST__.editorStore.resetCrop();');
});

test('the trim handles move from the keyboard by a frame, a second, and to the ends', async () => {
  await program.run(`const s = window.__QUORVANE_TEST__.editorStore;
    s.trimStart = 0; s.trimEnd = 0; window.__QUORVANE_TEST__.toastStore.clear();`);
  await click(program.session, '[data-tab="trim"]');
  await shown('[data-testid="trim-strip"] img', 'the strip');
  // The handles come after Reset in the order of Tab.
  await click(program.session, '[data-testid="trim-editor"] > div > button');
  const key = (value) => program.session.pressKey(value);
  const focused = () => program.run('return document.activeElement?.dataset.handle ?? null;');
  await key(TAB);
  assert.equal(await focused(), 'start');
  await key(ARROW_RIGHT);
  // 25 fps: one frame is 0.04 s.
  assert.ok(Math.abs((await store()).trimStart - 0.04) < 1e-9, JSON.stringify(await store()));
  await key(PAGE_UP);
  assert.ok(Math.abs((await store()).trimStart - 1.04) < 1e-9, JSON.stringify(await store()));
  await key(ARROW_LEFT);
  assert.ok(Math.abs((await store()).trimStart - 1) < 1e-9, JSON.stringify(await store()));

  await key(TAB);
  assert.equal(await focused(), 'end');
  // From the end of the video, one frame back.
  await key(ARROW_LEFT);
  assert.ok(Math.abs((await store()).trimEnd - 5.96) < 1e-9, JSON.stringify(await store()));
  await key(HOME);
  assert.ok(Math.abs((await store()).trimEnd - 1.1) < 1e-9, 'Home stops past the start');
  await key(END);
  assert.equal((await store()).trimEnd, 0);
  assert.equal(await fieldValue('start-time'), '0:01.0');
  await program.screenshot('editors-trim-keys');
});
