// The single-file workspace in the real program: a letterboxed clip dropped on the window
// shows its poster and strip; a trim typed into the fields, a crop drawn over the poster and
// a watermark chosen in the native dialog reach the real output file; remembered compression
// values come back in the next workspace and after a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { KEY, boxOf, click, drag, typeInto, typeKeys } from './lib/input.mjs';
import { launch } from './lib/quorvane.mjs';
import { windowCentre } from './lib/x11.mjs';

const source = process.env.QUORVANE_DROP_SOURCE;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-workspace-'));
const dataHome = path.join(work, 'data');
const clip = path.join(work, 'beach.mp4');
const logo = path.join(work, 'logo.png');
const LOGO_SIZE = 200;
let program;

function makeFixtures() {
  // 6 s of 1280 x 720 whose picture is 1280 x 536, between black bars, with a tone.
  // prettier-ignore
  execFileSync('ffmpeg', [
    '-v', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc2=size=1280x536:rate=25:duration=6',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=6',
    '-vf', 'pad=1280:720:0:92:black',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-shortest', clip,
  ]);
  // prettier-ignore
  execFileSync('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=0xff00ff:s=${LOGO_SIZE}x${LOGO_SIZE}`,
    '-frames:v', '1', logo,
  ]);
}

function probe(file) {
  const out = execFileSync(
    'ffprobe',
    [
      '-v',
      'error',
      '-select_streams',
      'v:0',
      '-show_entries',
      'stream=width,height:format=duration',
      '-of',
      'json',
      file,
    ],
    { encoding: 'utf8' },
  );
  const json = JSON.parse(out);
  return { ...json.streams[0], duration: Number(json.format.duration) };
}

/** The RGB colour of one pixel of the output's frame at `seconds`. */
function pixel(file, seconds, x, y, width) {
  // prettier-ignore
  const raw = execFileSync('ffmpeg', [
    '-v', 'error', '-ss', String(seconds), '-i', file, '-frames:v', '1',
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-',
  ], { maxBuffer: 64 * 1024 * 1024 });
  const at = (y * width + x) * 3;
  return [raw[at], raw[at + 1], raw[at + 2]];
}

/** Keys typed by another process, as a user at the keyboard of a native dialog would. */
function keyboard(mode, [x, y], text) {
  execFileSync(source, [mode, String(x), String(y), ...(text === undefined ? [] : [text])], {
    env: { ...process.env, DISPLAY: program.display },
    timeout: 30_000,
  });
}

const dialogAt = (title) =>
  program.waitFor(() => windowCentre(program.display, title), { what: `the "${title}" dialog` });

const dialogGone = (title) =>
  program.waitFor(() => windowCentre(program.display, title) === null, {
    what: `the "${title}" dialog to close`,
  });

function dropClip() {
  const [x, y] = windowCentre(program.display, 'Quorvane', 900);
  execFileSync(source, ['drop', String(x), String(y), clip], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    timeout: 30_000,
  });
}

const store = (expression) => program.run(`return window.__QUORVANE_TEST__.${expression};`);

const shown = (css, what = css) =>
  program.waitFor(() => boxOf(program.session, css), { timeout: 30_000, what });

async function start() {
  program = await launch({ engine: 'preinstalled', dataHome, onboarded: true });
  await program.waitForHandOver();
  await program.waitFor(() => windowCentre(program.display, 'Quorvane', 900), {
    what: 'the main window',
  });
}

/** Drops the clip on the drop zone and waits for its workspace and poster. */
async function openClip() {
  await shown('[aria-label="Drop your videos here"], main button', 'the drop zone');
  dropClip();
  await shown('[data-testid="workspace"]', 'the workspace');
  await shown('[data-testid="poster-button"] img', 'the poster in the header');
}

const activePreset = () =>
  program.run(`return document.querySelector('[data-preset].chip-active')?.dataset.preset;`);
const shownWidth = () =>
  program.run(`return document.querySelector('input[data-control="width"]').value;`);

/** Screenshots of the four tabs under `label`; the strip is in place before the Trim one. */
async function photographTabs(label) {
  for (const tab of ['compress', 'trim', 'crop', 'watermark']) {
    await click(program.session, `[data-tab="${tab}"]`);
    if (tab === 'trim') await shown('[data-testid="trim-strip"] img', 'the strip');
    if (tab !== 'compress' && tab !== 'trim') await shown(`[data-testid="${tab}-editor"]`);
    // The tabs fade their colours, and the picture lags the page by a frame.
    await new Promise((resolve) => setTimeout(resolve, 400));
    await program.screenshot(`workspace-${tab}-${label}`);
  }
  await click(program.session, '[data-tab="compress"]');
}

function setAppearance(dark) {
  return program.run(
    `document.documentElement.classList.toggle('dark', arguments[0]);
     document.documentElement.style.colorScheme = arguments[0] ? 'dark' : 'light';`,
    [dark],
  );
}

/** Saves the settings with some changed, as the settings screen does. */
function saveSettings(changes) {
  return program.session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const s = window.__QUORVANE_TEST__.settingsStore;
     s.saveSettings({ ...s.current, ...arguments[0] }).then(() => done(null), (e) => done(String(e)));`,
    [changes],
  );
}

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  makeFixtures();
  await start();
  await saveSettings({ appearance: 'light', locale: 'en' });
  await setAppearance(false);
});

after(async () => {
  try {
    await program?.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a dropped clip shows its poster, facts and strip', async () => {
  await openClip();
  const header = await program.run(
    `return document.querySelector('[data-testid="workspace"] header').innerText;`,
  );
  assert.match(header, /beach\.mp4/);
  assert.match(header, /1280×720/);
  assert.match(header, /0:06/);
  assert.match(header, /H264/);
  assert.match(header, /Audio/);
  await photographTabs('light');
  assert.equal(await store('editorStore.thumbnails.length'), 20);
  await setAppearance(true);
  await photographTabs('dark');
  await setAppearance(false);
});

test('a typed trim, a drawn crop and a chosen watermark reach the output file', async () => {
  await click(program.session, '[data-tab="trim"]');
  // Letters typed into the time fields are dropped as they are typed.
  await typeInto(program.session, '[data-field="start-time"]', 'a1b');
  await typeKeys(program.session, KEY.tab);
  await typeInto(program.session, '[data-field="end-time"]', '3x');
  await typeKeys(program.session, KEY.enter);
  assert.deepEqual(
    [await store('editorStore.trimStart'), await store('editorStore.trimEnd')],
    [1, 3],
  );
  assert.equal(
    await program.run(`return document.querySelector('[data-field="start-time"]').value;`),
    '0:01.0',
  );

  await click(program.session, '[data-tab="crop"]');
  await shown('[data-testid="crop-box"]', 'the crop box');
  // From inside the top bar to well inside the picture's lower right.
  await drag(program.session, '[data-testid="crop-box"]', [0.1, 0.2], [0.85, 0.8]);
  const crop = await program.run(`const s = window.__QUORVANE_TEST__.editorStore;
    return { w: s.cropW, h: s.cropH, x: s.cropX, y: s.cropY };`);
  for (const value of Object.values(crop))
    assert.equal(value % 2, 0, `even: ${JSON.stringify(crop)}`);
  assert.ok(Math.abs(crop.x - 128) <= 4 && Math.abs(crop.y - 144) <= 4, JSON.stringify(crop));
  assert.ok(Math.abs(crop.w - 960) <= 6 && Math.abs(crop.h - 432) <= 6, JSON.stringify(crop));
  // Letters typed into a crop field are ignored; the rectangle stays.
  await typeInto(program.session, '[data-field="crop-w"]', 'abc');
  await typeKeys(program.session, KEY.tab);
  assert.equal(await store('editorStore.cropW'), crop.w);

  await click(program.session, '[data-tab="watermark"]');
  await click(program.session, '[data-testid="watermark-editor"] > button');
  keyboard('path', await dialogAt('Upload PNG'), logo);
  await dialogGone('Upload PNG');
  await shown('[data-testid="watermark-image"]', 'the watermark preview');
  await click(program.session, 'button[title="Bottom Left"]');
  // Both sliders dragged past their right end: opacity 100 %, size 50 %.
  await drag(
    program.session,
    '[data-testid="watermark-editor"] input[max="100"]',
    [0.5, 0.5],
    [1.2, 0.5],
  );
  await drag(
    program.session,
    '[data-testid="watermark-editor"] input[max="50"]',
    [0.5, 0.5],
    [1.2, 0.5],
  );
  assert.deepEqual(
    [await store('editorStore.watermarkOpacity'), await store('editorStore.watermarkScale')],
    [100, 50],
  );
  const dots = await program.run(
    `return [...document.querySelectorAll('[data-testid="edit-dot"]')].map((d) => d.parentElement.dataset.tab);`,
  );
  assert.deepEqual(dots, ['trim', 'crop', 'watermark']);
  await program.screenshot('workspace-watermark-placed-light');

  await click(program.session, '[data-tab="compress"]');
  await click(program.session, '[data-chips="width"] button:nth-child(3)');
  assert.equal(await shownWidth(), '720');
  assert.equal(await activePreset(), 'custom');

  await click(program.session, '[data-testid="squeeze"]');
  // The dialog opens at the default path beside the input; Return takes it.
  keyboard('type', await dialogAt('Save compressed video'), '');
  await dialogGone('Save compressed video');
  const output = path.join(work, 'beach-squeezed.mp4');
  const result = await program.waitFor(() => store('compressionStore.result'), {
    timeout: 90_000,
    what: 'the compression result',
  });
  assert.equal(result.outputPath, output);

  const video = probe(output);
  assert.ok(Math.abs(video.duration - 2) < 0.2, `duration ${video.duration}`);
  assert.equal(video.width, 720);
  const height = Math.round((720 * crop.h) / crop.w);
  assert.ok(Math.abs(video.height - height) <= 2, `height ${video.height}, about ${height}`);
  // The logo, half its size, 10 px from the left and bottom edges.
  const half = LOGO_SIZE / 2;
  const [r, g, b] = pixel(output, 1, 10 + half / 2, video.height - 10 - half / 2, video.width);
  assert.ok(r > 200 && g < 60 && b > 200, `magenta at the bottom left: ${[r, g, b]}`);
  const [r2, g2, b2] = pixel(
    output,
    1,
    video.width - 10 - half / 2,
    video.height - 10 - half / 2,
    video.width,
  );
  assert.ok(
    !(r2 > 200 && g2 < 60 && b2 > 200),
    `no watermark at the bottom right: ${[r2, g2, b2]}`,
  );
});

test('remembered compression values come back in the next workspace and after a restart', async () => {
  await click(program.session, '[aria-label="Start over"]');
  await saveSettings({ rememberCompression: true });
  await openClip();
  assert.equal(await activePreset(), 'web');
  await click(program.session, '[data-chips="width"] button:nth-child(2)');
  assert.equal(await shownWidth(), '480');

  await click(program.session, '[aria-label="Start over"]');
  await openClip();
  await program.waitFor(async () => (await activePreset()) === 'custom', {
    what: 'the remembered preset',
  });
  assert.equal(await shownWidth(), '480');

  // German from the next start on; the store file is written shortly after a change.
  await saveSettings({ locale: 'de' });
  await new Promise((resolve) => setTimeout(resolve, 500));
  await program.close();
  await start();
  await openClip();
  await program.waitFor(async () => (await activePreset()) === 'custom', {
    what: 'the remembered preset after a restart',
  });
  assert.equal(await shownWidth(), '480');
  await photographTabs('de');
  await setAppearance(true);
  await photographTabs('de-dark');

  await saveSettings({ locale: 'ja' });
  await new Promise((resolve) => setTimeout(resolve, 500));
  await program.close();
  await start();
  await openClip();
  await photographTabs('ja');
});
