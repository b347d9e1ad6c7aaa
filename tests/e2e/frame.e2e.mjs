// The page's frame in the real program: its own context menu, the toasts, the progress view
// of a running job with its two-click cancel, the result view of a real compression, and the
// drawn title bar moving and maximising the window. Clicks and keys come through WebDriver;
// right-clicks and presses that move the window come from the X level, since WebDriver's
// right-click ends in a primary click.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';

import { makeClip } from './lib/clips.mjs';
import { launch } from './lib/quorvane.mjs';
import { topLevelWindows, windowCentre } from './lib/x11.mjs';

const source = process.env.QUORVANE_DROP_SOURCE;
const ESCAPE = '\uE00C';
const KEYS = {
  enter: '\uE007',
  home: '\uE011',
  end: '\uE010',
  up: '\uE013',
  down: '\uE015',
  tab: '\uE004',
};
let program;
let clip;

/** Light and dark, and a long-text and a Japanese language. */
const LOOKS = [
  { name: 'light', appearance: 'light', locale: 'en' },
  { name: 'dark', appearance: 'dark', locale: 'en' },
  { name: 'de', appearance: 'light', locale: 'de' },
  { name: 'ja', appearance: 'dark', locale: 'ja' },
];

const setLook = ({ appearance, locale }) => program.setLook(appearance, locale);

/** Photographs the page in every look; `prepare` runs after each change of look. */
async function photograph(name, prepare = async () => {}) {
  for (const look of LOOKS) {
    await setLook(look);
    await prepare(look);
    // Past the 200-300 ms transitions and slide-ins.
    await sleep(450);
    await program.screenshot(`frame-${name}-${look.name}`);
  }
  await setLook(LOOKS[0]);
}

const rectOf = (selector) =>
  program.run(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { left: r.left, top: r.top, width: r.width, height: r.height };`,
    [selector],
  );

const textOf = (selector) =>
  program.run('const el = document.querySelector(arguments[0]); return el && el.innerText;', [
    selector,
  ]);

const menuOpen = async () => (await rectOf('[role="menu"]')) !== null;

function xInput(...args) {
  execFileSync(source, args.map(String), {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    timeout: 30_000,
  });
}

const mainWindow = () => topLevelWindows(program.display).find((w) => w.viewable && w.width >= 900);

/** A right-click at a point of the page, from the X level as a user's mouse gives it. */
function rightClickAt(x, y) {
  const win = mainWindow();
  xInput('right', win.x + x, win.y + y);
}

/**
 * From now on notes the pointer events the page has handled, with their screen points: the
 * listeners sit on the window in the bubble phase, after the page's own.
 */
const notePointer = () =>
  program.run(`if (!window.__pointerSeen) {
      window.__pointerSeen = [];
      for (const type of ['mousemove', 'contextmenu'])
        window.addEventListener(type, (e) => window.__pointerSeen.push([type, e.screenX, e.screenY]));
    }
    window.__pointerSeen.length = 0;`);

/** Whether the page has handled a `type` event since `notePointer`, at screen point `at` if given. */
const pageSaw = (type, at = null) =>
  program.run(
    `const [type, at] = arguments;
     return window.__pointerSeen.some(([t, x, y]) => t === type && (!at || (x === at[0] && y === at[1])));`,
    [type, at],
  );

/**
 * Glides the pointer two pixels on from screen point `at` and waits until the page has seen it
 * get there, or the window has left `corner` when one is given. The program takes the X events
 * in order, so by then it has handled every press and move before them, and the window is
 * where they put it; a move holding the pointer keeps the glide from the page.
 */
async function inputHandled(at, corner = null) {
  await notePointer();
  const end = [at[0] + 2, at[1]];
  xInput('move', ...at, ...end);
  await program.waitFor(
    async () => (corner && String(cornerOf()) !== String(corner)) || pageSaw('mousemove', end),
    { what: `the page to see the pointer at ${end}${corner ? ' or the window to move' : ''}` },
  );
}

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  program = await launch({ engine: 'preinstalled', opener: 'stand-in', onboarded: true });
  const dir = path.join(program.work, 'videos');
  fs.mkdirSync(dir);
  clip = path.join(dir, 'frame clip.mp4');
  // prettier-ignore
  execFileSync('ffmpeg', [
    '-v', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=2',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-crf', '12', '-c:a', 'aac', '-shortest', clip,
  ]);
  await program.waitForHandOver();
  await program.waitFor(() => mainWindow(), { what: 'the main window to be shown' });
  await program.waitFor(() => rectOf('.drop-zone'), { what: 'the drop zone' });
});

after(async () => {
  await program?.close();
});

test('the drop zone at rest and while a drag is over the window, in every look', async () => {
  // At rest means no pointer over it either.
  await program.session.actions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', origin: 'viewport', x: 450, y: 90, duration: 0 }],
    },
  ]);
  await photograph('drop-zone');
  await photograph('drop-zone-dragging', () =>
    program.run('window.__QUORVANE_TEST__.dragDropStore.isDragging = true;'),
  );
  await program.run('window.__QUORVANE_TEST__.dragDropStore.reset();');

  await setLook(LOOKS[2]);
  assert.match(await textOf('.drop-zone'), /Videos hier ablegen/);
  for (const title of ['Einstellungen', 'Über']) {
    assert.ok(await rectOf(`[title^="${title}"]`), `a German "${title}" button`);
  }
  await setLook(LOOKS[0]);
});

test('the page menu keeps inside the window, closes on Escape and leaves text fields alone', async () => {
  assert.deepEqual(await program.run('return [innerWidth, innerHeight];'), [900, 710]);
  rightClickAt(899, 709);
  await program.waitFor(menuOpen, { what: 'the page menu' });
  const menu = await rectOf('[role="menu"]');
  assert.deepEqual([menu.left, menu.top], [692, 522]);
  assert.ok(
    menu.left + menu.width <= 900 && menu.top + menu.height <= 710,
    `the whole menu is inside the page: ${JSON.stringify(menu)}`,
  );

  await program.session.pressKeys(ESCAPE);
  await program.waitFor(async () => !(await menuOpen()), { what: 'Escape to close the menu' });

  await photograph('context-menu', async () => {
    if (!(await menuOpen())) rightClickAt(300, 240);
    await program.waitFor(menuOpen, { what: 'the page menu' });
  });
  await program.session.pressKeys(ESCAPE);
  await program.waitFor(async () => !(await menuOpen()), { what: 'the menu to close' });

  await program.run(`
    const field = document.createElement('input');
    field.id = 'e2e-field';
    field.style.cssText = 'position:fixed;left:40px;top:120px;width:200px;z-index:9999';
    document.body.append(field);`);
  const field = await rectOf('#e2e-field');
  await notePointer();
  rightClickAt(field.left + 20, field.top + field.height / 2);
  // The page's menu would be drawn once the page has handled the right-click.
  await program.waitFor(() => pageSaw('contextmenu'), {
    what: 'the page to handle the right-click',
  });
  await program.inPage('await frame(); return true;');
  assert.equal(await menuOpen(), false, 'no page menu over a text field');
  await program.screenshotScreen('frame-context-menu-text-field');
  // The web view's own menu may be up; Escape at the X level closes it.
  const win = mainWindow();
  xInput('escape', win.x + 450, win.y + 600);
  await program.run("document.getElementById('e2e-field').remove();");
});

test('toasts: the newer above, success gone after 4 s, error until closed', async () => {
  // The mark is due after the longest time a toast stays by itself (5 s), and timers fire in
  // the order they are due.
  await program.run(`const t = window.__QUORVANE_TEST__.toastStore;
    t.error('E2E error'); t.success('E2E success');
    window.__pastToastTimers = false;
    setTimeout(() => (window.__pastToastTimers = true), 6000);`);
  const messages = () =>
    program.run(
      `return [...document.querySelectorAll('[role="alert"]')].map((el) => el.innerText.trim());`,
    );
  assert.deepEqual(await messages(), ['E2E success', 'E2E error']);
  const shownAt = Date.now();
  await program.waitFor(async () => (await messages()).length === 1, {
    what: 'the success toast to leave',
  });
  assert.ok(Date.now() - shownAt >= 3500, 'the success toast stayed about 4 s');
  await program.waitFor(() => program.run('return window.__pastToastTimers;'), {
    what: 'the time by which a toast would have left by itself',
  });
  await program.inPage('await frame(); return true;');
  assert.deepEqual(await messages(), ['E2E error']);
  await program.session.click(await program.session.find('[role="alert"] button'));
  await program.waitFor(async () => (await messages()).length === 0, {
    what: 'the closed error toast to leave',
  });

  await photograph('toasts', () =>
    program.run(`const t = window.__QUORVANE_TEST__;
      t.toastStore.clear();
      const stay = (type, message) => t.toastStore.show(message, { type, autoDismiss: 0 });
      stay('info', t.i18n.t('editor.trimReset'));
      stay('warning', t.i18n.t('bulk.duplicateFile', { name: 'holiday clip.mp4' }));
      stay('error', 'Unsupported file type: .txt. Accepted: mp4, mov, avi, mkv, webm, gif');
      stay('success', t.i18n.t('updateBanner.downloadComplete'));`),
  );
  await program.run('window.__QUORVANE_TEST__.toastStore.clear();');
});

test('the progress view: its figures, and a cancel only on a second click within 5 s', async () => {
  const progress = (fps) =>
    program.run(
      `const s = window.__QUORVANE_TEST__.compressionStore;
       window.__QUORVANE_TEST__.screenStore.screen = 'compressing';
       s.isCompressing = true;
       s.progress = { percent: 42.4, currentTime: 5, fps: arguments[0], speed: '1.8x', estimatedSize: 123456 };`,
      [fps],
    );
  await progress(29.6);
  await program.waitFor(() => rectOf('.progress-view'), { what: 'the progress view' });
  assert.equal(await textOf('.progress-fps'), '30');
  assert.equal(await textOf('.progress-speed'), '1.8x');
  assert.equal(await textOf('.progress-percent'), '42%');
  await progress(0);
  await program.waitFor(async () => (await textOf('.progress-fps')) === '--', {
    what: 'FPS 0 to show as --',
  });
  await progress(29.6);
  await photograph('progress');
  await setLook(LOOKS[2]);
  assert.match(await textOf('.progress-view'), /Wird komprimiert/);
  await setLook(LOOKS[0]);

  const cancel = await program.session.find('.progress-cancel');
  await program.session.click(cancel);
  assert.equal(await textOf('.progress-cancel'), 'Confirm cancellation?');
  await program.waitFor(async () => (await textOf('.progress-cancel')) === 'Cancel', {
    what: 'the unanswered confirmation to lapse',
  });
  assert.equal(
    await program.run('return window.__QUORVANE_TEST__.compressionStore.isCompressing;'),
    true,
    'one click cancels nothing',
  );
  const confirming = async () =>
    (await rectOf('.progress-cancel[data-confirming="true"]')) !== null;
  await photograph('progress-confirming', async () => {
    if (!(await confirming()))
      await program.session.click(await program.session.find('.progress-cancel'));
  });
  await program.waitFor(async () => !(await confirming()), {
    what: 'the confirmation to lapse',
  });
  await program.session.click(cancel);
  await program.session.click(cancel);
  await program.waitFor(async () => !(await rectOf('.progress-view')), {
    what: 'the second click to cancel',
  });
  // The screen leaves at once; the store follows the cancel's answer.
  await program.waitForAnswers();
  assert.equal(
    await program.run('return window.__QUORVANE_TEST__.compressionStore.isCompressing;'),
    false,
  );
});

test('the result of a real compression, and Open Folder through the opener', async () => {
  const output = path.join(path.dirname(clip), 'frame clip-squeezed.mp4');
  // prettier-ignore
  const settings = {
    inputPath: clip, outputPath: output, width: 320, crf: 35, preset: 'ultrafast',
    keepAudio: true, audioBitrate: '64k', maxFps: 0, trimStart: 0, trimEnd: 0, cropW: 0,
    cropH: 0, cropX: 0, cropY: 0, watermarkPath: '', watermarkPosition: '', watermarkOpacity: 0,
    watermarkScale: 0,
  };
  // As Squeeze It! hands a job to the page root.
  await program.inPage('t.screenStore.startSingleCompression(arguments[0]);', [settings]);
  await program.waitFor(() => rectOf('.result-view'), {
    timeout: 60_000,
    what: 'the result view',
  });
  const result = await program.run('return window.__QUORVANE_TEST__.compressionStore.result;');
  assert.equal(result.inputSize, fs.statSync(clip).size);
  assert.equal(result.outputSize, fs.statSync(output).size);
  const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
  assert.equal(await textOf('.result-input-size'), kb(result.inputSize));
  assert.equal(await textOf('.result-output-size'), kb(result.outputSize));
  const percent = Math.round(((result.inputSize - result.outputSize) / result.inputSize) * 100);
  assert.ok(percent > 0, `the output is smaller: ${percent}`);
  assert.equal(await textOf('.result-percent'), `${percent}% smaller!`);
  assert.equal(await textOf('.result-file-name'), 'frame clip-squeezed.mp4');
  assert.equal(await textOf('.result-folder'), path.dirname(clip));
  await photograph('result');
  // The same view for an output that grew, as a re-encode of a small source can.
  await program.run(
    `const s = window.__QUORVANE_TEST__.compressionStore;
     s.result = { ...s.result, outputSize: Math.round(s.result.inputSize * 1.16) };`,
  );
  assert.equal(await textOf('.result-percent'), '16% larger');
  await photograph('result-larger');
  await program.run(`window.__QUORVANE_TEST__.compressionStore.result = arguments[0];`, [result]);
  await setLook(LOOKS[2]);
  assert.equal(await textOf('.result-open-folder'), 'Ordner öffnen');
  assert.equal(await textOf('.result-reset'), 'Weiteres Video komprimieren');
  assert.match(await textOf('.result-view'), /Gespeichert in/i);
  await setLook(LOOKS[0]);

  await program.session.click(await program.session.find('.result-open-folder'));
  await program.waitFor(() => program.openedAddresses().length > 0, {
    what: 'the opener to be asked',
  });
  assert.deepEqual(program.openedAddresses(), [path.dirname(output)]);

  await program.session.click(await program.session.find('.result-reset'));
  await program.waitFor(() => rectOf('.drop-zone'), { what: 'the drop zone again' });
});

test('the title bar moves the window, a double click maximises it, Minimize moves nothing', async () => {
  const wm = spawn(source, ['wm'], {
    env: { ...process.env, DISPLAY: program.display },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    await once(wm.stdout, 'data');
    const start = mainWindow();
    const title = await rectOf('.titlebar-title');
    const on = (r) => [start.x + r.left + 10, start.y + r.top + r.height / 2];

    const [tx, ty] = on(title);
    xInput('drag', tx, ty, tx + 120, ty + 80);
    const moved = await program.waitFor(
      () => {
        const w = mainWindow();
        return w && (w.x !== start.x || w.y !== start.y) ? w : null;
      },
      { what: 'the window to move' },
    );
    assert.ok(Math.abs(moved.x - start.x - 120) <= 4, `moved right: ${start.x} to ${moved.x}`);
    assert.ok(Math.abs(moved.y - start.y - 80) <= 4, `moved down: ${start.y} to ${moved.y}`);

    const minimize = await rectOf('[title="Minimize"]');
    const [mx, my] = [
      moved.x + minimize.left + minimize.width / 2,
      moved.y + minimize.top + minimize.height / 2,
    ];
    xInput('drag', mx, my, mx - 150, my + 100);
    await inputHandled([mx - 150, my + 100], [moved.x, moved.y]);
    const after = mainWindow();
    assert.deepEqual([after.x, after.y], [moved.x, moved.y], 'a press on Minimize moves nothing');

    xInput('double', after.x + title.left + 10, after.y + title.top + title.height / 2);
    const maximised = await program.waitFor(
      () => {
        const w = mainWindow();
        return w && w.width > 900 ? w : null;
      },
      { what: 'the window to be maximised' },
    );
    assert.deepEqual([maximised.width, maximised.height], [1280, 800]);
    await program.screenshotScreen('frame-maximised-screen');

    xInput('double', title.left + 10, title.top + title.height / 2);
    const restored = await program.waitFor(
      () => {
        const w = mainWindow();
        return w && w.width === 900 ? w : null;
      },
      { what: 'the window to be restored' },
    );
    assert.deepEqual([restored.width, restored.height], [900, 710]);
  } finally {
    wm.kill('SIGTERM');
  }
});

/** Where the main window's top-left corner is now. */
const cornerOf = () => {
  const w = mainWindow();
  return [w.x, w.y];
};

test('a tap or a click on the page background moves nothing; a drag there moves the window', async () => {
  // Bare page below the drop zone.
  const spot = [450, 640];
  assert.equal(
    await program.run(
      'return document.elementFromPoint(arguments[0], arguments[1]).closest("button, a") === null;',
      spot,
    ),
    true,
    'the spot is bare page',
  );
  const start = cornerOf();
  const [px, py] = [start[0] + spot[0], start[1] + spot[1]];
  for (const press of ['tap', 'click']) {
    xInput(press, px, py);
    // The pointer goes on with no button held: a move begun for the press would follow it.
    xInput('move', px, py, px + 150, py - 300);
    await inputHandled([px + 150, py - 300], start);
    assert.deepEqual(cornerOf(), start, `a ${press} moves nothing`);
  }
  // Asked for once the button is up, a move is refused by the shell itself.
  assert.deepEqual(await program.invoke('plugin:window|start_dragging', { label: 'main' }), {
    ok: false,
    value: 'no mouse button is held to drag the window with',
  });
  xInput('move', px + 150, py - 300, px, py);
  await inputHandled([px, py], start);
  assert.deepEqual(cornerOf(), start, 'the refused move follows nothing');

  // Upwards: the pointer cannot go below the screen's edge.
  xInput('drag', px, py, px + 120, py - 80);
  const moved = await program.waitFor(
    () => {
      const now = cornerOf();
      return now[0] !== start[0] || now[1] !== start[1] ? now : null;
    },
    { what: 'the dragged window to move' },
  );
  await inputHandled([px + 120, py - 80]);
  const end = cornerOf();
  assert.ok(Math.abs(end[0] - start[0] - 120) <= 4, `moved right: ${start} to ${end}`);
  assert.ok(Math.abs(start[1] - end[1] - 80) <= 4, `moved up: ${start} to ${moved}`);
  xInput('drag', end[0] + spot[0], end[1] + spot[1], end[0] + spot[0] - 120, end[1] + spot[1] + 80);
  await program.waitFor(
    () => {
      const now = cornerOf();
      return Math.abs(now[0] - start[0]) <= 4 && Math.abs(now[1] - start[1]) <= 4;
    },
    { what: 'the window to be dragged back' },
  );
});

test('while a job runs the page menu’s open entries take no key, and a file dropped then opens once the drop zone is back', async () => {
  // Long enough at the slowest preset to outlast everything below.
  const long = makeClip(path.join(path.dirname(clip), 'long clip.mp4'), {
    seconds: 40,
    size: '1280x720',
  });
  await program.inPage('await t.screenStore.loadSingleFile(arguments[0]);', [long]);
  await program.waitFor(() => rectOf('[data-testid="workspace"]'), { what: 'the workspace' });
  // prettier-ignore
  const settings = {
    inputPath: long, outputPath: path.join(path.dirname(clip), 'long clip-squeezed.mp4'),
    width: 1280, crf: 18, preset: 'veryslow', keepAudio: true, audioBitrate: '128k', maxFps: 0,
    trimStart: 0, trimEnd: 0, cropW: 0, cropH: 0, cropX: 0, cropY: 0, watermarkPath: '',
    watermarkPosition: '', watermarkOpacity: 0, watermarkScale: 0,
  };
  // As Squeeze It! hands a job to the page root.
  await program.inPage('t.screenStore.startSingleCompression(arguments[0]);', [settings]);
  await program.waitFor(
    () => program.run('return window.__QUORVANE_TEST__.compressionStore.progress?.percent > 0;'),
    { timeout: 120_000, what: 'the job to be encoding' },
  );

  // Escape from the X level: WebDriver's own Escape goes missing after its Tab.
  const escapeKey = () => {
    const w = mainWindow();
    xInput('escape', w.x + 450, w.y + 600);
  };
  const focused = () =>
    program.run(
      `const el = document.activeElement;
       return el.getAttribute('role') === 'menu' ? 'the menu' : el.textContent.trim();`,
    );
  rightClickAt(450, 600);
  await program.waitFor(menuOpen, { what: 'the page menu' });
  assert.equal(await focused(), 'the menu', 'the keys work on the menu at once');
  const seen = [];
  for (const key of [KEYS.down, KEYS.down, KEYS.down, KEYS.down, KEYS.down, KEYS.end, KEYS.up]) {
    await program.session.pressKeys(key);
    seen.push(await focused());
  }
  assert.deepEqual(seen, [
    'Settings',
    'Check for updates now',
    'About',
    'Visit Quorvane',
    'Settings',
    'Visit Quorvane',
    'About',
  ]);
  // From the last usable entry, Tab wraps round past the open entries.
  await program.session.pressKeys(KEYS.end, KEYS.tab);
  assert.equal(await focused(), 'Settings', 'no open entry is reached');
  escapeKey();
  await program.waitFor(async () => !(await menuOpen()), { what: 'the menu to close' });

  await photograph('context-menu-busy', async () => {
    if (!(await menuOpen())) rightClickAt(450, 600);
    await program.waitFor(
      () => program.run('return !!document.activeElement.closest("[role=menu]");'),
      { what: 'the page menu to take the keys' },
    );
    await program.session.pressKeys(KEYS.home);
  });
  // Enter on a usable entry works; the job and its progress view stay.
  await program.session.pressKeys(KEYS.home, KEYS.enter);
  await program.waitFor(() => rectOf('[data-testid="settings-screen"]'), {
    what: 'Settings from the keyboard',
  });
  assert.ok(await rectOf('.progress-view'), 'the progress view stays');
  assert.equal(windowCentre(program.display, 'Select a video file'), null, 'no file dialog');
  escapeKey();
  await program.waitFor(async () => !(await rectOf('[data-testid="settings-screen"]')), {
    what: 'Settings to close',
  });

  // A file dropped now waits; the way back to the drop zone opens it.
  const [cx, cy] = windowCentre(program.display, 'Quorvane', 900);
  const dropped = execFileSync(source, ['drop', String(cx), String(cy), clip], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    encoding: 'utf8',
    timeout: 30_000,
  }).trim();
  assert.equal(dropped, 'ended', 'the drag ended');
  await program.waitFor(
    () => program.run('return window.__QUORVANE_TEST__.dragDropStore.droppedFile;'),
    { what: 'the drop to wait in the page' },
  );
  assert.equal(
    await program.run('return window.__QUORVANE_TEST__.screenStore.screen;'),
    'compressing',
  );
  const cancel = await program.session.find('.progress-cancel');
  await program.session.click(cancel);
  await program.session.click(cancel);
  await program.waitFor(() => rectOf('[data-testid="workspace"]'), {
    what: 'the workspace after the cancel',
  });
  await program.session.click(await program.session.find('button[title="Start over"]'));
  const opened = await program.waitFor(
    () =>
      program.run(
        `const t = window.__QUORVANE_TEST__;
         return t.screenStore.mainArea === 'workspace' && t.probeStore.videoMeta.filePath;`,
      ),
    { timeout: 60_000, what: 'the dropped file to open' },
  );
  assert.equal(opened, clip);
  await program.session.click(await program.session.find('button[title="Start over"]'));
  await program.waitFor(() => rectOf('.drop-zone'), { what: 'the drop zone again' });
});
