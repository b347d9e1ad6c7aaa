// The single-file workspace in the real program: a letterboxed clip dropped on the window
// shows its poster and strip; a trim typed into the fields, a crop drawn over the poster and
// a watermark chosen in the native dialog reach the real output file, the watermark where the
// preview shows it; after "Start over" during a long strip the next file's poster comes
// without waiting for it; remembered compression values come back in the next workspace and
// after a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { KEY, boxOf, click, drag, typeInto, typeKeys } from './lib/input.mjs';
import { stripRuns } from './lib/processes.mjs';
import { photograph } from './lib/overlay_helpers.mjs';
import { launch } from './lib/quorvane.mjs';
import { topLevelWindows, windowCentre } from './lib/x11.mjs';

const source = process.env.QUORVANE_DROP_SOURCE;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-workspace-'));
const dataHome = path.join(work, 'data');
const clip = path.join(work, 'beach.mp4');
const longClip = path.join(work, 'long.mp4');
const logo = path.join(work, 'logo.png');
const unreadable = path.join(work, 'notes.mp4');
const endlessLogo = path.join(work, 'endless-logo.png');
const LOGO = { width: 64, height: 32 };
// Anything that runs FFmpeg may take long on a busy machine.
const FFMPEG_WAIT = 180_000;
let program;

function makeFixtures() {
  fs.writeFileSync(unreadable, 'not a video\n');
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
    '-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=0xff00ff:s=${LOGO.width}x${LOGO.height}`,
    '-frames:v', '1', logo,
  ]);
  fs.symlinkSync('/dev/zero', endlessLogo);
  // 12 s of 1080p with one key frame: each strip frame decodes far into it, so the strip
  // takes seconds.
  // prettier-ignore
  execFileSync('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=25:duration=12',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '300', longClip,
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

/** The output's frame at `seconds` as RGB bytes, with a reader of one pixel's colour. */
function frameAt(file, seconds, width) {
  // prettier-ignore
  const raw = execFileSync('ffmpeg', [
    '-v', 'error', '-ss', String(seconds), '-i', file, '-frames:v', '1',
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-',
  ], { maxBuffer: 64 * 1024 * 1024 });
  return (x, y) => {
    const at = (Math.round(y) * width + Math.round(x)) * 3;
    return [raw[at], raw[at + 1], raw[at + 2]];
  };
}

const isMagenta = ([r, g, b]) => r > 200 && g < 60 && b > 200;

/** The drawn watermark's box as shares of its area's width and height. */
const previewShares = () =>
  program.run(`const area = document.querySelector('[data-testid="watermark-area"]').getBoundingClientRect();
    const img = document.querySelector('[data-testid="watermark-image"]').getBoundingClientRect();
    return { x: (img.left - area.left) / area.width, y: (img.top - area.top) / area.height,
             w: img.width / area.width, h: img.height / area.height };`);

/** The program's FFmpeg runs making strip frames of `file`. */
const stripRunsOn = (file) =>
  stripRuns(Number(fs.readFileSync(`${program.work}/pid`, 'utf8')), file);

/** Notes every strip run of `file` seen from now on, looking every 25 ms. */
function watchStripRuns(file) {
  const seen = new Map();
  const timer = setInterval(() => {
    for (const { pid, frame } of stripRunsOn(file)) seen.set(pid, frame);
  }, 25);
  return { seen, stop: () => clearInterval(timer) };
}

/** Keys typed by another process, as a user at the keyboard of a native dialog would. */
function keyboard(mode, [x, y], text) {
  execFileSync(source, [mode, String(x), String(y), ...(text === undefined ? [] : [text])], {
    env: { ...process.env, DISPLAY: program.display },
    timeout: 30_000,
  });
}

/** A right-click at a point of the page, from the X level as a user's mouse gives it. */
function rightClickAt(x, y) {
  const win = topLevelWindows(program.display).find((w) => w.viewable && w.width >= 900);
  execFileSync(source, ['right', String(win.x + x), String(win.y + y)], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    timeout: 30_000,
  });
}

const dialogAt = (title) =>
  program.waitFor(() => windowCentre(program.display, title), { what: `the "${title}" dialog` });

const dialogGone = (title) =>
  program.waitFor(() => windowCentre(program.display, title) === null, {
    what: `the "${title}" dialog to close`,
  });

function dropClip(file = clip) {
  const [x, y] = windowCentre(program.display, 'Quorvane', 900);
  execFileSync(source, ['drop', String(x), String(y), file], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    timeout: 30_000,
  });
}

const store = (expression) => program.run(`return window.__QUORVANE_TEST__.${expression};`);

const shown = (css, what = css) =>
  program.waitFor(() => boxOf(program.session, css), { timeout: FFMPEG_WAIT, what });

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

/** The refusal's toast once it has slid in, photographed as `workspace-watermark-refused-…`. */
async function photographRefusal(label) {
  await program.waitFor(
    () =>
      program.run(`return document.querySelector('[role="alert"][data-toast-type="error"]') !== null &&
        document.getAnimations().every((a) => a.playState !== 'running');`),
    { what: 'the refusal toast to settle' },
  );
  await program.screenshot(`workspace-watermark-refused-${label}`);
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

/** Waits until the settings file holds `values` (the store writes it whole, then renames it). */
function settingsWritten(values) {
  const file = path.join(program.appData, 'settings.json');
  return program.waitFor(
    () => {
      const stored = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
      return Object.entries(values).every(([key, value]) => stored[key] === value);
    },
    { what: `the settings file to hold ${JSON.stringify(values)}` },
  );
}

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  makeFixtures();
  await start();
  await saveSettings({ appearance: 'light', locale: 'en' });
  await setAppearance(false);
  await program.inPage(
    `t.toastStore.clear();
     t.i18n.locale = 'en';
     await t.i18n.ready();`,
  );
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
  await program.inPage(
    `t.toastStore.clear();
     t.i18n.locale = 'en';
     await t.i18n.ready();`,
  );
});

test('the width arrows go from width to width', async () => {
  // From the Web chip, past the four other presets, Tab reaches the slider.
  await click(program.session, '[data-preset="web"]');
  assert.equal(await shownWidth(), '900');
  await typeKeys(program.session, KEY.tab.repeat(5));
  assert.equal(await program.run('return document.activeElement.dataset.control;'), 'width');
  const pressed = [];
  for (const arrow of ['\uE014', '\uE014', '\uE012', '\uE012', '\uE012']) {
    await program.session.pressKey(arrow);
    pressed.push(await shownWidth());
  }
  // The 1280-pixel source's widths: 360, 480, 720, 900 and its own.
  assert.deepEqual(pressed, ['1280', '1280', '900', '720', '480']);
  await click(program.session, '[data-preset="web"]');
  assert.equal(await shownWidth(), '900');
});

test('"Open Files…" from the workspace with files that cannot be read leaves it as it was', async () => {
  await program.run(`const s = window.__QUORVANE_TEST__.editorStore;
    s.trimStart = 1; s.trimEnd = 4;`);
  await program.recordToasts();
  rightClickAt(200, 300);
  await shown('.context-menu', 'the context menu');
  await click(program.session, '.context-menu [role="menuitem"]:nth-child(2)');
  keyboard('path', await dialogAt('Select video files'), unreadable);
  await dialogGone('Select video files');
  const toasts = await program.waitFor(
    async () => ((await program.toastsShown()).length ? program.toastsShown() : null),
    { timeout: FFMPEG_WAIT, what: 'the toast naming the file that could not be read' },
  );
  assert.deepEqual(toasts, [['error', '1 file could not be read: notes.mp4']]);
  assert.equal(await store('screenStore.screen'), 'loaded');
  assert.equal(await store('probeStore.videoMeta.fileName'), 'beach.mp4');
  assert.deepEqual(
    [await store('editorStore.trimStart'), await store('editorStore.trimEnd')],
    [1, 4],
  );
  await shown('[data-testid="workspace"]', 'the workspace');
  await program.run(`const s = window.__QUORVANE_TEST__.editorStore;
    s.trimStart = 0; s.trimEnd = 0; window.__QUORVANE_TEST__.toastStore.clear();`);
});

test('the workspace header gives a long name the room it has, and all of it on hover', async () => {
  const name = `${'a-very-long-recording-of-the-beach-at-sunset-'.repeat(4)}take-2.mp4`;
  await program.run(
    `const p = window.__QUORVANE_TEST__.probeStore;
    window.__e2eMeta = p.videoMeta;
    p.videoMeta = { ...p.videoMeta, fileName: arguments[0] };`,
    [name],
  );
  const header = () =>
    program.inPage(
      `await frame();
       const button = document.querySelector('[data-testid="file-name"]');
       const cut = button.querySelector('.truncate');
       const squeeze = document.querySelector('[data-testid="squeeze"]').getBoundingClientRect();
       return { title: button.title, shown: cut.getBoundingClientRect().width,
                ending: button.textContent.trim().endsWith('take-2.mp4'),
                room: squeeze.left - button.getBoundingClientRect().left };`,
    );
  const seen = await header();
  assert.equal(seen.title, `${name}\nClick to change file`);
  assert.ok(seen.ending, 'the ending of the name shows');
  // Far more than 35 characters: the name runs up to the button beside it.
  assert.ok(seen.shown > seen.room - 160, JSON.stringify(seen));
  await photograph(program, 'workspace-long-name', async () => (await header()).ending, [
    ['light', 'de'],
    ['dark', 'ja'],
  ]);
  await program.run(`window.__QUORVANE_TEST__.probeStore.videoMeta = window.__e2eMeta;`);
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
  // A "logo" that is a link to an endless device is refused at once, with its reason.
  await click(program.session, '[data-testid="watermark-editor"] > button');
  keyboard('path', await dialogAt('Upload PNG'), endlessLogo);
  await dialogGone('Upload PNG');
  const refusal = await program.waitFor(
    () =>
      program.run(
        `return document.querySelector('[role="alert"][data-toast-type="error"]')?.textContent.trim() ?? null;`,
      ),
    // A read of the endless device would never answer; a busy machine only answers late.
    { timeout: 60_000, what: 'the refusal of the endless image' },
  );
  assert.equal(refusal, 'Not an image file: the watermark must be a PNG image.');
  assert.equal(await store('editorStore.watermarkPath'), '');
  await photographRefusal('light-en');
  // The same refusal in a long-text language in dark, and in Japanese.
  for (const [label, dark, locale] of [
    ['dark-de', true, 'de'],
    ['light-ja', false, 'ja'],
  ]) {
    await setAppearance(dark);
    await program.inPage(
      `t.toastStore.clear();
       t.i18n.locale = arguments[0];
       await t.i18n.ready();
       await t.editorStore.setWatermark(arguments[1]);`,
      [locale, endlessLogo],
    );
    await photographRefusal(label);
  }
  await setAppearance(false);
  await program.inPage(
    `t.toastStore.clear();
     t.i18n.locale = 'en';
     await t.i18n.ready();`,
  );
  await program.run(
    `const t = window.__QUORVANE_TEST__;
     t.toastStore.clear();
     t.i18n.locale = 'en';
     await t.i18n.ready();`,
  );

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
  const preview = await previewShares();
  await program.screenshot('workspace-watermark-placed-light');

  // The crop is the picture from now on: no width past it is offered.
  await click(program.session, '[data-tab="compress"]');
  const chips = await program.run(
    `return [...document.querySelectorAll('[data-chips="width"] button')].map((b) => Number(b.textContent));`,
  );
  assert.equal(chips.at(-1), crop.w, `chips ${chips}`);
  assert.ok(Math.max(...chips) <= crop.w, `chips ${chips}`);
  await click(program.session, '[data-chips="width"] button:nth-child(3)');
  assert.equal(await shownWidth(), '720');
  assert.equal(await activePreset(), 'custom');

  await click(program.session, '[data-testid="squeeze"]');
  // The dialog opens at the default path beside the input; Return takes it.
  keyboard('type', await dialogAt('Save compressed video'), '');
  await dialogGone('Save compressed video');
  const output = path.join(work, 'beach-squeezed.mp4');
  const result = await program.waitFor(() => store('compressionStore.result'), {
    timeout: FFMPEG_WAIT,
    what: 'the compression result',
  });
  assert.equal(result.outputPath, output);

  const video = probe(output);
  assert.ok(Math.abs(video.duration - 2) < 0.2, `duration ${video.duration}`);
  assert.equal(video.width, 720);
  const height = Math.round((720 * crop.h) / crop.w);
  assert.ok(Math.abs(video.height - height) <= 2, `height ${video.height}, about ${height}`);
  // The watermark where the preview drew it: half the picture's width, its height following
  // the image, 4 % from the left and bottom edges. The source has magenta of its own, so the
  // box is checked 3 pixels inside and 4 pixels outside each of its edges.
  assert.ok(Math.abs(preview.w - 0.5) < 0.01 && Math.abs(preview.x - 0.04) < 0.01, `${preview}`);
  assert.ok(
    Math.abs(preview.h - (preview.w * LOGO.height * video.width) / (LOGO.width * video.height)) <
      0.01,
  );
  const box = {
    left: preview.x * video.width,
    top: preview.y * video.height,
    right: (preview.x + preview.w) * video.width,
    bottom: (preview.y + preview.h) * video.height,
  };
  const colour = frameAt(output, 1, video.width);
  const [midX, midY] = [(box.left + box.right) / 2, (box.top + box.bottom) / 2];
  const inside = [
    [box.left + 3, midY],
    [box.right - 4, midY],
    [midX, box.top + 3],
    [midX, box.bottom - 4],
  ];
  const outside = [
    [box.left - 4, midY],
    [box.right + 3, midY],
    [midX, box.top - 4],
    [midX, box.bottom + 3],
  ];
  for (const [x, y] of inside)
    assert.ok(isMagenta(colour(x, y)), `watermark at (${x}, ${y}) of ${JSON.stringify(box)}`);
  for (const [x, y] of outside)
    assert.ok(!isMagenta(colour(x, y)), `no watermark at (${x}, ${y}) of ${JSON.stringify(box)}`);

  // The same result had the output grown: a warning, not a success.
  await program.run(`const c = window.__QUORVANE_TEST__.compressionStore;
    c.result = { ...c.result, outputSize: Math.round(c.result.inputSize * 1.48) };`);
  const grown = () =>
    program.run(`const h = document.querySelector('.result-view h2');
      return !!h && h.dataset.testid === 'result-grew' &&
        !document.querySelector('.result-view svg.text-green-600');`);
  await program.waitFor(grown, { what: 'the grown result' });
  assert.equal(
    await program.run(`return document.querySelector('.result-view h2').textContent.trim();`),
    'Done, but larger than the original',
  );
  await photograph(program, 'result-grew', grown, [
    ['light', 'de'],
    ['dark', 'de'],
    ['light', 'ja'],
    ['dark', 'ja'],
  ]);
});

test('after "Start over" during a strip the next poster comes without waiting for it', async () => {
  await click(program.session, '[aria-label="Start over"]');
  await shown('[aria-label="Drop your videos here"], main button', 'the drop zone');
  const watch = watchStripRuns(longClip);
  try {
    dropClip(longClip);
    await shown('[data-testid="poster-button"] img', "the long clip's poster");
    await program.waitFor(() => watch.seen.size > 0, {
      timeout: FFMPEG_WAIT,
      what: "the long clip's strip to run",
    });
    assert.equal(await store('editorStore.isLoadingThumbnails'), true, 'the strip still runs');

    await click(program.session, '[aria-label="Start over"]');
    await openClip();
    assert.match(
      await program.run(`return document.querySelector('[data-testid="file-name"]').innerText;`),
      /beach\.mp4/,
    );
    // The next poster did not wait for the long clip's strip, which ends with its file: it
    // never reached its last frame, no run of it starts after the poster, and none is left.
    // Strips run one at a time, so the next file's strip is whole only after it has ended.
    const atPoster = new Set(watch.seen.keys());
    await program.waitFor(async () => (await store('editorStore.thumbnails.length')) === 20, {
      timeout: FFMPEG_WAIT,
      what: "the next file's strip",
    });
    const frames = [...watch.seen.values()];
    assert.ok(Math.max(...frames) < 20, `strip frames made: ${frames}`);
    assert.deepEqual(
      [...watch.seen.keys()].filter((pid) => !atPoster.has(pid)),
      [],
      'strip runs of the long clip after the next poster',
    );
    assert.deepEqual(stripRunsOn(longClip), []);
  } finally {
    watch.stop();
  }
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

  // German from the next start on, once the store has written it.
  await saveSettings({ locale: 'de' });
  await settingsWritten({ locale: 'de' });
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
  await settingsWritten({ locale: 'ja' });
  await program.close();
  await start();
  await openClip();
  await photographTabs('ja');
});
