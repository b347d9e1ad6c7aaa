// Bulk mode in the real program with real ffmpeg: files dropped from another program reach
// the list after their probes, the output folder is picked in the real folder dialog, one
// run writes every file that can be compressed into it without replacing anything, and
// Cancel All stops a run and leaves no partial file; one file left after a removal is
// counted in the singular.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { ffmpeg, makeClip as makePlainClip } from './lib/clips.mjs';
import { click as pointerClick } from './lib/input.mjs';
import { identifier, launch } from './lib/quorvane.mjs';
import { writeSettings } from './lib/overlay_helpers.mjs';
import { windowCentre } from './lib/x11.mjs';

// Built beside the program from drop_source.c.
const source = process.env.QUORVANE_DROP_SOURCE;
let program;
let clips;
const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-bulk-'));

// The index first, as web videos have it.
const makeClip = (file, options) => makePlainClip(file, { ...options, faststart: true });

/** A clip whose header probes well but whose pictures are zeros: FFmpeg cannot decode it. */
function makeUndecodable(file) {
  makeClip(file, { seconds: 2, size: '320x240' });
  const bytes = fs.readFileSync(file);
  const data = bytes.indexOf('mdat') + 4;
  bytes.fill(0, data + 64);
  fs.writeFileSync(file, bytes);
  return file;
}

const height = (file) =>
  Number(
    execFileSync('ffprobe', [
      '-v',
      'error',
      '-select_streams',
      'v:0',
      '-show_entries',
      'stream=height',
      '-of',
      'csv=p=0',
      file,
    ])
      .toString()
      .trim(),
  );

/** The page's own size text: one decimal, the unit chosen before rounding. */
function formatBytes(bytes) {
  const units = ['B', 'KB', 'MB', 'GB'];
  let index = 0;
  while (index < units.length - 1 && bytes >= 1024 ** (index + 1)) index++;
  return `${(bytes / 1024 ** index).toFixed(1)} ${units[index]}`;
}

const mainWindowCentre = () => windowCentre(program.display, 'Quorvane', 900);

function dropFiles(paths) {
  const [x, y] = mainWindowCentre();
  const answer = execFileSync(source, ['drop', String(x), String(y), ...paths], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    encoding: 'utf8',
    timeout: 120_000,
  }).trim();
  assert.equal(answer, 'ended', 'the drag ended');
}

/** Types `text` and Return into what lies under the point, as a user at the keyboard would. */
function typeAt([x, y], text) {
  execFileSync(source, ['type', String(x), String(y), text], {
    env: { ...process.env, DISPLAY: program.display },
    timeout: 120_000,
  });
}

const bulk = (expression) =>
  program.run(`const s = window.__QUORVANE_TEST__.bulkStore; return ${expression};`);

async function click(testId) {
  const element = await program.session.find(`[data-testid="${testId}"]`);
  await program.session.click(element);
}

const textOf = (testId) =>
  program.run(
    `const e = document.querySelector('[data-testid="${testId}"]');
     return e ? e.textContent.replace(/\\s+/g, ' ').trim() : null;`,
  );

const rowStates = () =>
  program.run(
    `return [...document.querySelectorAll('[data-testid="bulk-row-state"]')]
       .map((e) => e.textContent.replace(/\\s+/g, ' ').trim());`,
  );

const shown = (testId) => program.waitFor(() => textOf(testId), { what: `the ${testId} element` });

const VARIANTS = [
  ['light', 'en'],
  ['dark', 'en'],
  ['light', 'de'],
  ['dark', 'ja'],
];

/** Photographs the page in each appearance and language, then goes back to light English. */
async function photograph(name) {
  for (const [appearance, locale] of VARIANTS) {
    await program.setLook(appearance, locale);
    // Colours change through 150 ms transitions; the picture waits for their end.
    await sleep(400);
    await program.screenshot(`bulk-${name}-${appearance}-${locale}`);
  }
  await program.setLook('light', 'en');
}

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  // No update check: another suite's mirror on the distribution port would answer it, and
  // the update banner would cover the list's lower rows.
  writeSettings(dataHome, identifier, {
    onboardingCompleted: true,
    autoCheckUpdates: false,
    locale: 'en',
  });
  program = await launch({ dataHome, engine: 'preinstalled', opener: 'stand-in' });
  const dir = path.join(program.work, 'videos');
  const other = path.join(program.work, 'more videos');
  const out = path.join(program.work, 'web out');
  for (const folder of [dir, other, out]) fs.mkdirSync(folder);
  clips = {
    out,
    wide: makeClip(path.join(dir, 'wide.mov'), { seconds: 6, size: '960x540' }),
    small: makeClip(path.join(dir, 'small.mp4'), { seconds: 2, size: '320x240' }),
    // 640 × 240 of picture between black bars, 640 × 360 in all.
    bars: makeClip(path.join(dir, 'bars.mkv'), {
      seconds: 3,
      size: '640x240',
      filter: 'pad=640:360:0:60:black',
    }),
    broken: makeUndecodable(path.join(dir, 'broken.mp4')),
    sameName: makeClip(path.join(other, 'small.mp4'), { seconds: 2, size: '480x270' }),
    notes: path.join(dir, 'notes.txt'),
    long: makeClip(path.join(dir, 'long.mkv'), { seconds: 30, size: '1280x720' }),
    // A file of the user's that happens to carry the first output name of wide.mov.
    existing: path.join(out, 'wide-squeezed.mp4'),
  };
  fs.writeFileSync(clips.notes, 'not a video');
  fs.writeFileSync(clips.existing, 'keep me');

  await program.waitForHandOver();
  await program.waitFor(mainWindowCentre, { what: 'the main window' });
});

after(async () => {
  try {
    await program?.close();
  } finally {
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
});

test('a run writes every file it can into the folder chosen in the dialog', async () => {
  await program.recordToasts();
  dropFiles([
    clips.wide,
    clips.small,
    clips.notes,
    clips.bars,
    clips.small,
    clips.broken,
    clips.sameName,
  ]);
  await program.waitFor(
    async () =>
      (await bulk(
        "document.querySelector('[data-testid=bulk-panel]') && !s.isReading && s.totalFiles",
      )) === 5,
    { what: 'the bulk list of five probed files' },
  );
  assert.deepEqual(await bulk('s.files.map((f) => [f.fileName, f.status])'), [
    ['wide.mov', 'waiting'],
    ['small.mp4', 'waiting'],
    ['bars.mkv', 'waiting'],
    ['broken.mp4', 'waiting'],
    ['small.mp4', 'waiting'],
  ]);
  assert.deepEqual(
    await program.run(
      'return window.__QUORVANE_TEST__ && [...document.querySelectorAll("[data-testid=bulk-row]")].length;',
    ),
    5,
  );
  assert.deepEqual(await program.toastsShown(), [
    ['warning', '"small.mp4" is already in the list.'],
  ]);
  assert.match(await textOf('bulk-panel'), /5 files selected/);
  await photograph('list');
  await click('bulk-limit-switch');
  assert.equal(
    await textOf('bulk-limit-value'),
    '960 px',
    'the limit is held at the widest source',
  );
  await sleep(400); // past the switch's transition
  await program.screenshot('bulk-list-width-limit');
  await click('bulk-limit-switch');

  await click('bulk-output-folder');
  const title = 'Choose output folder';
  const dialog = await program.waitFor(() => windowCentre(program.display, title), {
    what: 'the folder dialog',
  });
  await program.screenshotScreen('bulk-folder-dialog');
  typeAt(dialog, clips.out);
  await program.waitFor(async () => (await bulk('s.outputFolder')) === clips.out, {
    what: 'the chosen folder in the store',
  });
  assert.equal(await textOf('bulk-output-folder'), 'web out');

  await click('bulk-crop-switch');
  await click('bulk-squeeze-all');
  await shown('bulk-progress');
  await program.waitFor(
    async () => await bulk("s.files[0].status === 'compressing' && s.files[0].progress > 0"),
    { what: 'the first file to show progress' },
  );
  assert.match(await textOf('bulk-progress-heading'), /^Squeezing 1 of 5\.\.\.$/);
  await photograph('progress');

  await program.waitFor(() => textOf('bulk-result'), {
    what: 'the bulk summary',
  });
  const files = await bulk(
    's.files.map((f) => ({ name: f.fileName, status: f.status, error: f.error, result: f.result }))',
  );
  assert.deepEqual(
    files.map((f) => [f.name, f.status]),
    [
      ['wide.mov', 'done'],
      ['small.mp4', 'done'],
      ['bars.mkv', 'done'],
      ['broken.mp4', 'error'],
      ['small.mp4', 'done'],
    ],
  );
  assert.ok(files[3].error, 'the failed file carries the native error text');

  const written = fs
    .readdirSync(clips.out)
    .filter((name) => name.endsWith('.mp4'))
    .sort();
  assert.deepEqual(written, [
    'bars-squeezed.mp4',
    'small-squeezed-2.mp4',
    'small-squeezed.mp4',
    'wide-squeezed-2.mp4',
    'wide-squeezed.mp4',
  ]);
  assert.equal(fs.readFileSync(clips.existing, 'utf8'), 'keep me', 'the user file is untouched');
  assert.equal(files[4].result.outputPath, path.join(clips.out, 'small-squeezed-2.mp4'));
  assert.equal(files[4].result.inputSize, fs.statSync(clips.sameName).size);

  // Cropped to the picture: a plain scale to 640 would keep all 360 rows.
  assert.equal(height(path.join(clips.out, 'bars-squeezed.mp4')), 240);
  assert.equal(height(path.join(clips.out, 'small-squeezed.mp4')), 240);

  const inputs = [clips.wide, clips.small, clips.bars, clips.sameName];
  const outputs = ['wide-squeezed-2', 'small-squeezed', 'bars-squeezed', 'small-squeezed-2'];
  const expected =
    inputs.reduce((sum, file) => sum + fs.statSync(file).size, 0) -
    outputs.reduce((sum, name) => sum + fs.statSync(path.join(clips.out, `${name}.mp4`)).size, 0);
  assert.ok(expected > 0, `saved ${expected} bytes`);
  const summary = await textOf('bulk-summary');
  assert.match(summary, /^4 files compressed · 1 failed/);
  assert.ok(
    summary.includes(`Saved ${formatBytes(expected)} total`),
    `${summary} names ${formatBytes(expected)}`,
  );
  assert.equal(await textOf('bulk-result-heading'), 'Squeezed!');
  await photograph('summary');

  await click('bulk-open-folder');
  await program.waitFor(() => program.openedAddresses().length > 0, { what: 'the opener' });
  assert.deepEqual(program.openedAddresses(), [clips.out]);
});

test('Cancel All during the first file shows the list, then a summary with nothing written', async () => {
  await click('bulk-squeeze-more');
  await program.waitFor(
    async () => (await bulk('s.totalFiles')) === 0 && !(await textOf('bulk-result')),
    {
      what: 'the way home',
    },
  );
  const folder = path.join(program.work, 'cancel out');
  fs.mkdirSync(folder);
  dropFiles([clips.long, clips.small]);
  await shown('bulk-panel');
  // "Squeeze All!" waits for the files to be read.
  await program.waitFor(() => bulk('!s.isReading'), { what: 'both files read' });
  await program.run('window.__QUORVANE_TEST__.bulkStore.setOutputFolder(arguments[0]);', [folder]);
  await click('bulk-squeeze-all');
  await program.waitFor(
    async () => await bulk("s.files[0].status === 'compressing' && s.files[0].progress > 0"),
    { what: 'the first file to be encoded' },
  );
  await click('bulk-cancel-all');
  assert.equal(await textOf('bulk-cancel-all'), 'Confirm cancellation?');
  await click('bulk-cancel-all');
  assert.ok(await textOf('bulk-panel'), 'the list shows at once');

  await program.waitFor(() => textOf('bulk-result'), {
    what: 'the summary after Cancel All',
  });
  assert.equal(await textOf('bulk-result-heading'), 'Squeezing cancelled');
  assert.match(await textOf('bulk-summary'), /^0 files compressed$/);
  assert.deepEqual(await bulk('s.files.map((f) => [f.status, f.error])'), [
    ['cancelled', 'Cancelled'],
    ['waiting', null],
  ]);
  assert.deepEqual(await rowStates(), ['Cancelled', 'Not processed']);
  assert.deepEqual(fs.readdirSync(folder), [], 'no partial output is left');
  await photograph('cancelled');
});

test('a Cancel All that comes as the next file’s job starts stops that file', async () => {
  await click('bulk-squeeze-more');
  await program.waitFor(async () => (await bulk('s.totalFiles')) === 0, { what: 'the way home' });
  const folder = path.join(program.work, 'race out');
  fs.mkdirSync(folder);
  dropFiles([clips.small, clips.long]);
  await shown('bulk-panel');
  await program.waitFor(() => bulk('!s.isReading'), { what: 'both files read' });
  await program.run('window.__QUORVANE_TEST__.bulkStore.setOutputFolder(arguments[0]);', [folder]);
  // The cancel goes out right behind the second file's compress request, as a user's Cancel
  // All can: the native job clears the shared flag as it starts, maybe after the cancel came.
  // The bridge object is frozen, so the request is watched where it leaves the page.
  await program.run(
    `const handler = window.webkit.messageHandlers.quorvane;
     // Held, so the wrapper that carries the watch is not collected and made anew.
     window.__e2eHandler = handler;
     const post = handler.postMessage.bind(handler);
     handler.postMessage = (text) => {
       const answer = post(text);
       const { cmd, args } = JSON.parse(text);
       if (cmd === 'compress_video' && args.settings.inputPath === arguments[0]) {
         handler.postMessage = post;
         // The earliest a click can come: once the page's own call has returned.
         queueMicrotask(() => window.__QUORVANE_TEST__.screenStore.cancelBulkRun());
       }
       return answer;
     };`,
    [clips.long],
  );
  await click('bulk-squeeze-all');
  await program.waitFor(() => textOf('bulk-result'), {
    what: 'the summary of the cancelled run',
  });
  assert.equal(
    await program.run('return window.webkit.messageHandlers.quorvane.postMessage.name;'),
    'bound postMessage',
    'the watch saw the request and was taken away again',
  );
  assert.deepEqual(await bulk('s.files.map((f) => [f.fileName, f.status])'), [
    ['small.mp4', 'done'],
    ['long.mkv', 'cancelled'],
  ]);
  assert.equal(await textOf('bulk-result-heading'), 'Squeezing cancelled');
  assert.match(await textOf('bulk-summary'), /^1 file compressed/);
  const written = fs.readdirSync(folder).filter((name) => name.endsWith('.mp4'));
  assert.deepEqual(written, ['small-squeezed.mp4'], 'the long file was stopped, not written');
});

test('one file left after a removal is counted in the singular in every language', async () => {
  await click('bulk-squeeze-more');
  await program.waitFor(
    async () => (await bulk('s.totalFiles')) === 0 && !(await textOf('bulk-result')),
    { what: 'the way home' },
  );
  dropFiles([clips.small, clips.bars]);
  await program.waitFor(
    async () =>
      (await bulk("document.querySelector('[data-testid=bulk-panel]') && s.totalFiles")) === 2,
    { what: 'the bulk list of two probed files' },
  );
  // The panel's heading and the list's.
  const headings = () =>
    program.run(
      `return [...document.querySelectorAll(
         '[data-testid=bulk-panel] h2, [data-testid=bulk-file-list] h3')]
         .map((h) => h.textContent.trim());`,
    );
  assert.deepEqual(await headings(), ['2 files selected', '2 files selected']);

  await program.waitFor(
    () =>
      bulk(
        "s.files.every((f) => f.status === 'waiting') && !window.__QUORVANE_TEST__.dragDropStore.isDragging",
      ),
    { what: 'both files probed and the drag over' },
  );
  // Two clicks on the second row's remove button, aimed where the pointer makes it show:
  // the first marks the row, the second removes it.
  const remove = '[data-testid=bulk-row]:nth-child(2) [data-testid=bulk-remove]';
  await pointerClick(program.session, remove);
  await program.waitFor(
    () =>
      program.run(`return document.querySelector('${remove}').classList.contains('bg-red-600');`),
    { what: 'the second row marked for removal' },
  );
  await pointerClick(program.session, remove);
  await program.waitFor(async () => (await bulk('s.totalFiles')) === 1, {
    what: 'the second file to be removed',
  });
  assert.deepEqual(await bulk('s.files.map((f) => f.fileName)'), ['small.mp4']);

  for (const [locale, text] of [
    ['en', '1 file selected'],
    ['de', '1 Datei ausgewählt'],
    ['ru', '1 файл выбран'],
    ['fr', '1 fichier sélectionné'],
    ['ja', '1 個のファイルを選択中'],
  ]) {
    await program.setLook('light', locale);
    await program.waitFor(async () => (await headings()).every((h) => h === text), {
      what: `"${text}" in both headings`,
    });
    await sleep(400); // past the colour transitions
    await program.screenshot(`bulk-one-left-${locale}`);
  }
  await program.setLook('light', 'en');
});

// The boxes of the toast column and of "Squeeze All!", as [left, top, right, bottom].
const NOTICE_BOXES = `
  const box = (css) => {
    const e = document.querySelector(css);
    if (!e) return null;
    const b = e.getBoundingClientRect();
    return [b.left, b.top, b.right, b.bottom];
  };
  return { column: box('[data-testid=toast-list]'), button: box('[data-testid=bulk-squeeze-all]') };`;

const overlap = (a, b) => a[0] < b[2] && a[2] > b[0] && a[1] < b[3] && a[3] > b[1];

test('the notice of a file that could not be read leaves Squeeze All! clear, then goes', async () => {
  await program.run('window.__QUORVANE_TEST__.screenStore.goHome();');
  await program.waitFor(async () => (await bulk('s.totalFiles')) === 0, { what: 'the way home' });
  const dir = path.join(program.work, 'eight');
  fs.mkdirSync(dir);
  const files = ['one', 'two', 'three', 'four', 'five', 'six', 'seven'].map((name) => {
    const file = path.join(dir, `${name}.mp4`);
    fs.copyFileSync(clips.small, file);
    return file;
  });
  const fake = path.join(dir, 'fake.mp4');
  fs.writeFileSync(fake, 'not a video');
  // Boxes taken in the frame the notice is first drawn in: it leaves by itself within
  // seconds, sooner than a busy machine may answer a poll.
  await program.run(
    `window.__noticeBoxes = null;
     const seen = new MutationObserver(() => {
       if (!document.querySelector('[data-toast-type=warning]')) return;
       seen.disconnect();
       requestAnimationFrame(() => { window.__noticeBoxes = (() => { ${NOTICE_BOXES} })(); });
     });
     seen.observe(document.body, { childList: true, subtree: true });`,
  );
  await program.recordToasts();
  dropFiles([...files, fake]);
  const boxes = await program.waitFor(() => program.run('return window.__noticeBoxes;'), {
    what: 'the notice of the unread file',
  });
  assert.deepEqual(await program.toastsShown(), [
    ['warning', '1 file could not be read: fake.mp4'],
  ]);
  assert.ok(boxes.button, 'the panel shows beside the notice');
  assert.ok(!overlap(boxes.column, boxes.button), JSON.stringify(boxes));
  await program.waitFor(
    async () =>
      !(await program.run(`return !!document.querySelector('[data-toast-type=warning]');`)),
    {
      what: 'the notice to go by itself',
    },
  );
  assert.equal(await bulk('s.totalFiles'), 7);

  // The same notice, held for the pictures, in each look.
  for (const [appearance, locale] of VARIANTS) {
    await program.setLook(appearance, locale);
    await program.run(
      `const t = window.__QUORVANE_TEST__;
       t.toastStore.clear();
       t.toastStore.warning(t.i18n.t('bulk.unreadableFiles', { count: 1, names: 'fake.mp4' }), 0);`,
    );
    await sleep(400);
    const held = await program.run(NOTICE_BOXES);
    assert.ok(
      !overlap(held.column, held.button),
      `${appearance} ${locale}: ${JSON.stringify(held)}`,
    );
    await program.screenshot(`bulk-unreadable-notice-${appearance}-${locale}`);
  }
  await program.run('window.__QUORVANE_TEST__.toastStore.clear();');
  await program.setLook('light', 'en');
});
