// Files dragged from another program onto the real window, synthesised at the X level: the
// shell turns GTK's drag signals into "shell:drag-drop" events for that window's page, the
// page's dragDropStore takes them, the page hands a dropped video to the probe and shows a
// refused drop as an error toast, and the web view never navigates to a dropped file. The
// drop zone's other way in, the native open dialog, is worked from the keyboard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { makeClip } from './lib/clips.mjs';
import { launch } from './lib/quorvane.mjs';
import { windowCentre } from './lib/x11.mjs';

// Built beside the program from drop_source.c.
const source = process.env.QUORVANE_DROP_SOURCE;
let program;
let files;

const mainWindowCentre = (display) => windowCentre(display, 'Quorvane', 900);

/** Keys pressed at the point, as a user at the keyboard would. */
function keys(mode, [x, y], text = '') {
  execFileSync(source, [mode, String(x), String(y), ...(text ? [text] : [])], {
    env: { ...process.env, DISPLAY: program.display },
    timeout: 30_000,
  });
}

function drag(mode, paths) {
  const [x, y] = mainWindowCentre(program.display);
  return execFileSync(source, [mode, String(x), String(y), ...paths], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    encoding: 'utf8',
    timeout: 30_000,
  }).trim();
}

const pageState = () =>
  program.run(`
    const t = window.__QUORVANE_TEST__;
    const s = t.dragDropStore;
    return { log: window.__dropLog, href: location.href, isDragging: s.isDragging,
             file: s.droppedFile, files: s.droppedFiles, error: s.error,
             probeError: t.probeStore.error,
             toasts: t.toastStore.toasts.map(({ type, message }) => ({ type, message })) };`);

/** The page's state once its log holds a payload of `type`. */
const stateAfter = (type) =>
  program.waitFor(
    async () => {
      const s = await pageState();
      return s.log.some((p) => p.type === type) ? s : null;
    },
    { what: `the ${type} event` },
  );

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  program = await launch({ engine: 'preinstalled' });
  const dir = path.join(program.work, 'dropped');
  fs.mkdirSync(dir);
  files = {
    video: path.join(dir, 'holiday clip.MP4'),
    other: path.join(dir, 'notes.txt'),
    second: path.join(dir, 'b.webm'),
  };
  for (const file of Object.values(files)) fs.writeFileSync(file, 'x');

  await program.waitForHandOver();
  await program.waitFor(() => mainWindowCentre(program.display), {
    what: 'the main window',
  });
  await program.session.executeAsync(`
    const done = arguments[0];
    window.__dropLog = [];
    window.__QUORVANE__.listen('shell:drag-drop', (e) => window.__dropLog.push(e.payload))
      .then(() => window.__QUORVANE_TEST__.dragDropStore.init())
      .then(() => done(null));`);
});

after(async () => {
  await program?.close();
});

test('a drop of a video and another file reaches the page without navigating', async () => {
  const href = await program.run('return location.href;');
  assert.equal(drag('drop', [files.video, files.other]), 'ended');
  const state = await stateAfter('drop');
  const types = state.log.map((p) => p.type);
  assert.equal(types[0], 'enter');
  assert.ok(types.includes('over'), `over events: ${types}`);
  assert.equal(types.at(-1), 'drop');
  assert.deepEqual(state.log[0].paths, [files.video, files.other]);
  assert.deepEqual(state.log.at(-1).paths, [files.video, files.other]);
  assert.equal(typeof state.log.at(-1).position.x, 'number');

  // The page takes the one video at once; it is no real video, so its probe fails.
  const probed = await program.waitFor(
    async () => ((await pageState()).probeError ? pageState() : null),
    { what: 'the probe of the dropped file' },
  );
  assert.match(probed.probeError, /^Failed to load video: /);
  assert.equal(probed.file, null);
  assert.deepEqual(probed.files, []);
  assert.equal(probed.error, null);
  assert.equal(probed.isDragging, false);
  assert.equal(probed.href, href, 'the view stays on the page');
  await program.screenshotScreen('drop-after-drop');
});

// A name in Latin-1 is no UTF-8: the page gets the path in a form the commands read back as
// the same bytes, probes the real file and shows the name readably.
test('a dropped video whose name is not UTF-8 is probed and named readably', async () => {
  await program.run(`window.__dropLog.length = 0;
    window.__QUORVANE_TEST__.screenStore.goHome();`);
  const dir = path.join(program.work, 'latin1');
  fs.mkdirSync(dir);
  const clip = makeClip(path.join(dir, 'clip.mp4'), { seconds: 1, size: '160x120' });
  const named = Buffer.concat([
    Buffer.from(dir + '/holiday '),
    Buffer.from([0xe9]),
    Buffer.from('t'),
    Buffer.from([0xe9]),
    Buffer.from(' latin1.mp4'),
  ]);
  fs.renameSync(clip, named);
  const [x, y] = mainWindowCentre(program.display);
  // Arguments from node are UTF-8; the shell's printf makes the Latin-1 bytes.
  const escaped = named
    .toString('latin1')
    .replace(/[\x80-\xff]/g, (c) => `\\${c.charCodeAt(0).toString(8)}`);
  const ended = execFileSync(
    'sh',
    [
      '-c',
      'exec "$1" drop "$2" "$3" "$(printf "$4")"',
      'sh',
      source,
      String(x),
      String(y),
      escaped,
    ],
    {
      env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
      encoding: 'utf8',
      timeout: 30_000,
    },
  ).trim();
  assert.equal(ended, 'ended');
  const meta = await program.waitFor(
    () =>
      program.run(`const t = window.__QUORVANE_TEST__.probeStore;
        return t.videoMeta ?? (t.error ? { error: t.error } : null);`),
    { what: 'the probe of the Latin-1 named file', timeout: 30_000 },
  );
  assert.equal(meta.error, undefined, meta.error);
  assert.equal(meta.width, 160);
  assert.equal(meta.fileName, 'holiday \uf7e9t\uf7e9 latin1.mp4');
  const shown = await program.waitFor(
    () =>
      program.run(`const name = document.querySelector('[data-testid="file-name"]');
        return name?.textContent.trim() === 'holiday \u00e9t\u00e9 latin1.mp4';`),
    { what: 'the readable name on screen' },
  );
  assert.equal(shown, true);
  await program.screenshotScreen('drop-latin1-name');
  await program.run('window.__QUORVANE_TEST__.screenStore.goHome();');
});

test('a drop of unsupported files shows its message as an error toast', async () => {
  await program.run(`window.__dropLog.length = 0;
    window.__QUORVANE_TEST__.probeStore.reset();`);
  assert.equal(drag('drop', [files.other]), 'ended');
  await stateAfter('drop');
  const state = await program.waitFor(
    async () => {
      const s = await pageState();
      return s.toasts.length > 0 ? s : null;
    },
    { what: 'the error toast' },
  );
  assert.deepEqual(state.toasts, [
    {
      type: 'error',
      message: 'Unsupported file type: .txt. Accepted: mp4, mov, avi, mkv, webm, gif',
    },
  ]);
  assert.equal(state.error, null, 'the message moved from the store to the toast');
  assert.equal(state.file, null);
  assert.equal(state.probeError, null);
  await program.run('window.__QUORVANE_TEST__.toastStore.clear();');
});

test('a drag that leaves without dropping ends the highlight', async () => {
  await program.run(`window.__dropLog.length = 0;
    window.__QUORVANE_TEST__.dragDropStore.reset();`);
  assert.equal(drag('leave', [files.video, files.second]), 'ended');
  const state = await stateAfter('leave');
  const types = state.log.map((p) => p.type);
  assert.deepEqual([types[0], types.at(-1)], ['enter', 'leave']);
  assert.ok(!types.includes('drop'), `no drop: ${types}`);
  assert.equal(state.isDragging, false);
  assert.equal(state.file, null);
  assert.deepEqual(state.files, []);
});

test("the drop zone's open dialog answers the typed file, and null when cancelled", async () => {
  const title = 'Select a video file';
  // The dialog opens on the file, so Return alone chooses it: typing a path races the
  // location entry's pop-up on a loaded machine.
  const open = () =>
    program.run(
      `window.__dialogAnswer = null;
       window.__QUORVANE__.invoke('plugin:dialog|open', { options: {
         title: arguments[0], multiple: false, defaultPath: arguments[1],
         filters: [{ name: 'Video Files', extensions: ['mp4', 'mov', 'avi', 'mkv', 'webm', 'gif'] }],
       } }).then((value) => (window.__dialogAnswer = { ok: true, value }),
                 (value) => (window.__dialogAnswer = { ok: false, value }));`,
      [title, files.video],
    );
  const answer = () =>
    program.waitFor(() => program.run('return window.__dialogAnswer;'), {
      what: 'the answer',
    });

  await open();
  const at = await program.waitFor(() => windowCentre(program.display, title), {
    what: 'the dialog',
  });
  await program.screenshotScreen('drop-open-dialog');
  keys('type', at);
  assert.deepEqual(await answer(), { ok: true, value: files.video });
  await program.waitFor(() => windowCentre(program.display, title) === null, {
    what: 'the dialog to close',
  });

  await open();
  keys('escape', await program.waitFor(() => windowCentre(program.display, title)));
  assert.deepEqual(await answer(), { ok: true, value: null });
});
