// Bulk mode at the scale users bring, in the real program with real FFprobe and drops from
// another program: sixty clips and bad files dropped at once are counted on the drop zone and
// listed row by row as their probes answer, a click takes effect while they are probed, a
// second drop joins the set, the files that cannot be read are named in one toast, files of
// the same name show their folders, and the progress list follows the file being compressed.
// A file that takes long to read is one the engine's FFprobe is held back from (see HOLDING):
// its probe answers when the test lets it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { makeClips } from './lib/clips.mjs';
import { photograph as photographLooks } from './lib/overlay_helpers.mjs';
import { launch } from './lib/quorvane.mjs';
import { topLevelWindows } from './lib/x11.mjs';

// Built beside the program from drop_source.c.
const source = process.env.QUORVANE_DROP_SOURCE;
let program;
let media;
const holds = [];

// Probing sixty files on a busy machine takes a while; these bound the waits, never time them.
const PROBING = { timeout: 180_000, interval: 200 };

const mainWindow = () =>
  topLevelWindows(program.display).find((w) => w.viewable && w.width === 900) ?? null;

function xinput(args) {
  return execFileSync(source, args, {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    encoding: 'utf8',
    timeout: 60_000,
  }).trim();
}

function dropFiles(paths) {
  const { x, y, width, height } = mainWindow();
  const at = [x + Math.floor(width / 2), y + Math.floor(height / 2)];
  assert.equal(xinput(['drop', ...at.map(String), ...paths]), 'ended', 'the drag ended');
}

/** A real click of the X server on the element's centre. */
async function clickOnScreen(css) {
  const box = await program.run(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [r.x + r.width / 2, r.y + r.height / 2];`,
    [css],
  );
  const { x, y } = mainWindow();
  xinput(['click', String(Math.round(x + box[0])), String(Math.round(y + box[1]))]);
}

// The engine's FFprobe, in front of the real one: while "<file>.hold" lies beside the file it
// is asked to read, it waits (ten minutes at most), then reads the file. A named pipe no longer
// serves, since the program refuses one at once.
const HOLDING = `#!/bin/sh
for file; do :; done
waited=0
while [ -e "$file.hold" ] && [ $waited -lt 6000 ]; do sleep 0.1; waited=$((waited + 1)); done
exec /usr/bin/ffprobe "$@"
`;

/** An empty file with a video's name whose probe waits until `release`, then fails. */
function heldFile(file) {
  fs.writeFileSync(file, '');
  fs.writeFileSync(`${file}.hold`, '');
  holds.push(file);
  return file;
}

function release(file) {
  fs.rmSync(`${file}.hold`, { force: true });
}

const bulk = (expression) =>
  program.run(`const s = window.__QUORVANE_TEST__.bulkStore; return ${expression};`);

const toasts = () =>
  program.run('return window.__QUORVANE_TEST__.toastStore.toasts.map((t) => [t.type, t.message]);');

const LOOKS = [
  ['light', 'en'],
  ['dark', 'en'],
  ['light', 'de'],
  ['dark', 'ja'],
];

const photograph = (name) => photographLooks(program, `bulk-scale-${name}`, undefined, LOOKS);

// What the page showed, as it changed: the drop zone's count while reading, the number of
// files read each time the list on screen changed (it draws the rows in view), and whether a
// set was being read when a click arrived.
const RECORDER = `
  const seen = (window.__seen = { counts: [], listed: [], clicks: [] });
  new MutationObserver(() => {
    const count = document.querySelector('[data-testid="drop-zone-read"]');
    if (count && seen.counts.at(-1) !== count.textContent.trim())
      seen.counts.push(count.textContent.trim());
    if (!document.querySelector('[data-testid="bulk-file-rows"]')) return;
    const listed = window.__QUORVANE_TEST__.bulkStore.files.filter((f) => f.meta).length;
    if (listed !== (seen.listed.at(-1) ?? 0)) seen.listed.push(listed);
  }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  document.addEventListener(
    'pointerdown',
    () => seen.clicks.push(window.__QUORVANE_TEST__.bulkStore.isReading),
    true,
  );
  return true;`;

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  program = await launch({
    engine: 'preinstalled',
    opener: 'stand-in',
    onboarded: true,
    prepare: (appData) => {
      const ffprobe = path.join(appData, 'ffmpeg', 'ffprobe');
      fs.rmSync(ffprobe, { force: true });
      fs.writeFileSync(ffprobe, HOLDING, { mode: 0o755 });
    },
  });
  const dir = (name) => {
    const folder = path.join(program.work, name);
    fs.mkdirSync(folder, { recursive: true });
    return folder;
  };
  const [one, two, later, bad] = ['day one', 'day two', 'later', 'bad'].map(dir);
  // Three real clips; the rest are copies under other names, which FFprobe reads the same.
  const [short, medium, long] = await makeClips(
    [1, 2, 3].map((seconds) => [
      path.join(dir('masters'), `${seconds}.mp4`),
      { seconds, size: '320x180' },
    ]),
    3,
  );
  const copy = (from, to) => (fs.copyFileSync(from, to), to);
  const masters = [short, medium, long];
  const name = (n) => `clip ${String(n).padStart(2, '0')}.mp4`;
  // "clip 21" to "clip 30" lie in both folders.
  const good = [
    ...Array.from({ length: 30 }, (_, i) => copy(masters[i % 3], path.join(one, name(i + 1)))),
    ...Array.from({ length: 30 }, (_, i) => copy(masters[i % 3], path.join(two, name(i + 21)))),
  ];
  const noise = Buffer.alloc(64 * 1024);
  for (let i = 0, v = 12345; i < noise.length; i++) {
    v = (Math.imul(v, 1103515245) + 12345) >>> 0;
    noise[i] = v >>> 24;
  }
  const broken = [
    path.join(bad, 'empty.mp4'),
    path.join(bad, 'notes.mp4'),
    path.join(bad, 'noise.mov'),
  ];
  fs.writeFileSync(broken[0], '');
  fs.writeFileSync(broken[1], 'a shopping list, not a video\n');
  fs.writeFileSync(broken[2], noise);
  media = {
    good,
    broken,
    held: heldFile(path.join(bad, 'held.mp4')),
    more: Array.from({ length: 5 }, (_, i) => copy(medium, path.join(later, `later ${i + 1}.mp4`))),
    dayOne: good.slice(0, 30),
    out: dir('out'),
    heldDir: dir('held'),
  };
  await program.waitForHandOver();
  await program.waitFor(mainWindow, { what: 'the main window' });
  await program.run(RECORDER);
});

after(async () => {
  // No FFprobe may wait once the program is gone.
  for (const file of holds) release(file);
  await program?.close();
});

test('sixty files and bad ones: counted, listed as read, a click and a second drop taken', async () => {
  dropFiles([...media.good, ...media.broken, media.held]);
  // At once, while the probes run: the gear opens Settings.
  await clickOnScreen('button[title="Settings"]');
  await program.waitFor(
    () => program.run('return window.__QUORVANE_TEST__.screenStore.settingsShown;'),
    {
      ...PROBING,
      what: 'Settings to open from a click made during probing',
    },
  );
  const clicks = await program.run('return window.__seen.clicks;');
  assert.equal(clicks[0], true, 'the click arrived while the files were read');
  await program.run('window.__QUORVANE_TEST__.screenStore.settingsShown = false;');

  await program.waitFor(async () => (await bulk('s.files.filter((f) => f.meta).length')) === 60, {
    ...PROBING,
    what: 'the sixty clips listed',
  });
  const seen = await program.run('return window.__seen;');
  assert.match(seen.counts[0], /^\d+ of 64$/, 'the drop zone counted the files read');
  if (process.env.QUORVANE_E2E_VERBOSE) console.log('listed as seen:', seen.listed.join(' '));
  const between = seen.listed.filter((n) => n > 0 && n < 60);
  assert.ok(between.length >= 3, `rows appeared as their probes answered: ${seen.listed}`);
  assert.ok(
    seen.listed.every((n, i) => i === 0 || n >= seen.listed[i - 1]),
    'rows only filled in',
  );

  // The held file keeps the set being read: a second drop joins it.
  assert.equal(await bulk('s.isReading'), true);
  dropFiles(media.more);
  await program.waitFor(async () => (await bulk('s.files.filter((f) => f.meta).length')) === 65, {
    ...PROBING,
    what: 'the five files of the second drop listed with the others',
  });
  assert.deepEqual(await bulk('[s.totalFiles, s.isReading]'), [66, true]);
  assert.equal(
    await program.run(
      `return document.querySelector('[data-testid="bulk-read"]').textContent.replace(/\\s+/g, ' ').trim();`,
    ),
    'Reading files... 68 of 69',
  );
  assert.deepEqual(await toasts(), [], 'no toast before the set is read');

  // Same-named rows show their folders, the others only their names: the rows from "clip 19"
  // of the first folder on, scrolled into view.
  const names = await program.inPage(
    `const list = document.querySelector('[data-testid="bulk-file-rows"]');
     const at = t.bulkStore.files.findIndex((f) => f.inputPath.endsWith('day one/clip 19.mp4'));
     list.scrollTop = at * list.querySelector('[data-testid="bulk-row"]').offsetHeight;
     await frame();
     return [...list.querySelectorAll('[data-testid="bulk-file-name"]')].map((e) =>
       e.textContent.trim());`,
  );
  assert.ok(names.includes('clip 19.mp4'), names.join(', '));
  assert.ok(names.includes('day one/clip 21.mp4'), names.join(', '));
  assert.ok(!names.some((n) => n.startsWith('day') && n.includes('clip 20')));
  // The whole list scrolls: its last row can be brought into view.
  const last = await program.inPage(
    `const list = document.querySelector('[data-testid="bulk-file-rows"]');
     list.scrollTop = list.scrollHeight;
     await frame();
     const rows = [...list.querySelectorAll('[data-testid="bulk-file-name"]')];
     const box = list.getBoundingClientRect();
     const seen = rows.filter((e) => e.getBoundingClientRect().bottom <= box.bottom + 1);
     return [seen.at(-1)?.title, t.bulkStore.files.at(-1).inputPath];`,
  );
  assert.equal(last[0], last[1], 'the last row is drawn at the end of the list');
  const hints = await bulk('s.folderHints.filter((h) => h).length');
  assert.equal(hints, 20, 'the ten names in both folders, and no other, show their folder');
  await program.inPage(
    `const list = document.querySelector('[data-testid="bulk-file-rows"]');
     list.scrollTop = t.bulkStore.files.findIndex((f) => f.inputPath.endsWith('day one/clip 19.mp4')) * 53;
     await frame();`,
  );
  await photograph('list-reading');

  // Recorded as shown: the notice goes by itself, maybe before a busy machine polls.
  await program.recordToasts();
  release(media.held);
  const [[type, message]] = await program.waitFor(
    async () => {
      const shown = await program.toastsShown();
      return shown.length ? shown : null;
    },
    { ...PROBING, what: 'the toast naming the unreadable files' },
  );
  assert.equal(type, 'warning');
  assert.match(message, /^4 files could not be read: /);
  for (const file of ['empty.mp4', 'notes.mp4', 'noise.mov', 'held.mp4'])
    assert.ok(message.includes(file), `${file} in "${message}"`);
  assert.deepEqual(await bulk('[s.totalFiles, s.isReading]'), [65, false]);
  await sleep(400); // past the toast's slide-in
  await program.screenshot('bulk-scale-unreadable-toast');
});

test('the drop zone counts the files of a set while they are read', async () => {
  await program.run(
    'window.__QUORVANE_TEST__.screenStore.goHome(); window.__QUORVANE_TEST__.toastStore.clear();',
  );
  const first = heldFile(path.join(media.heldDir, 'first.mp4'));
  const second = heldFile(path.join(media.heldDir, 'second.mp4'));
  dropFiles([first, second]);
  await program.waitFor(
    () =>
      program.run(
        `const e = document.querySelector('[data-testid="drop-zone-read"]');
         return e && e.textContent.trim() === '0 of 2';`,
      ),
    { ...PROBING, what: 'the drop zone counting the two files' },
  );
  await photograph('drop-zone-reading');
  release(first);
  release(second);
  const shown = await program.waitFor(async () => ((await toasts()).length ? toasts() : null), {
    ...PROBING,
    what: 'the toast naming both files',
  });
  assert.deepEqual(
    shown.map(([t]) => t),
    ['error'],
  );
  assert.match(
    shown[0][1],
    /^2 files could not be read: (first|second)\.mp4 and (first|second)\.mp4$/,
  );
  assert.equal(await program.run('return window.__QUORVANE_TEST__.screenStore.screen;'), 'idle');
});

test('the progress list follows the file being compressed', async () => {
  await program.run(
    'window.__QUORVANE_TEST__.screenStore.goHome(); window.__QUORVANE_TEST__.toastStore.clear();',
  );
  dropFiles(media.dayOne);
  await program.waitFor(async () => await bulk('s.totalFiles === 30 && !s.isReading'), {
    ...PROBING,
    what: 'thirty files read',
  });
  await bulk(`s.setOutputFolder(${JSON.stringify(media.out)})`);
  const squeeze = await program.session.find('[data-testid="bulk-squeeze-all"]');
  await program.session.click(squeeze);
  await program.waitFor(async () => (await bulk('s.currentIndex')) >= 14, {
    timeout: 240_000,
    interval: 250,
    what: 'the run to reach the fifteenth file',
  });
  const view = await program.run(
    `const list = document.querySelector('[data-testid="bulk-progress-list"]');
     const row = [...list.children].find((r) => r.dataset.status === 'compressing');
     return row && { top: list.scrollTop, height: list.clientHeight,
                     rowTop: row.offsetTop, rowHeight: row.offsetHeight };`,
  );
  assert.ok(view, 'a row is being compressed');
  assert.ok(view.top > 0, 'the list has scrolled');
  assert.ok(
    view.rowTop >= view.top && view.rowTop + view.rowHeight <= view.top + view.height,
    `the row being compressed is in view: ${JSON.stringify(view)}`,
  );
  await photograph('progress-following');
  const cancel = await program.session.find('[data-testid="bulk-cancel-all"]');
  await program.session.click(cancel);
  await program.session.click(cancel);
  await program.waitFor(
    () => program.run("return window.__QUORVANE_TEST__.screenStore.screen === 'bulk-done';"),
    { timeout: 120_000, what: 'the summary after Cancel All' },
  );
});
