// The program as a user meets it, started fresh against the local distribution mirror: the
// splash page downloads the engine, Welcome asks for consent, one dropped file goes through
// the workspace (trim and crop), Squeeze It!, progress and result; a second one is cancelled
// back to its workspace; a text file named .mp4 gives the error panel; three files dropped
// at once go through bulk mode; the language changes in Settings on the way; a restart keeps
// the settings and skips Welcome. Input is real: drops and clicks on the native dialogs from
// another process, pointer and keys through WebDriver. Every screen is photographed under
// build/artifacts/journey-*.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';

import { makeClip } from './lib/clips.mjs';
import { confirmDialog } from './lib/dialogs.mjs';
import { artifactsDir, launch, startMirror } from './lib/quorvane.mjs';
import { sampleSplash } from './lib/splash.mjs';
import { windowCentre } from './lib/x11.mjs';

const source = process.env.QUORVANE_DROP_SOURCE;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-journey-'));
const dataHome = path.join(work, 'data');
const videos = path.join(work, 'videos');
const several = path.join(work, 'several');
const bulkOut = path.join(work, 'squeezed');
let mirror;
let program;
let shot = 0;

const clip = path.join(videos, 'holiday.mp4');
const notAVideo = path.join(videos, 'notes.mp4');
// Long enough that a cancel lands while it is encoded.
const longClip = path.join(videos, 'lecture.mp4');

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  // The pictures of an earlier run would mix with this one's numbering.
  if (fs.existsSync(artifactsDir))
    for (const name of fs.readdirSync(artifactsDir))
      if (name.startsWith('journey-')) fs.rmSync(path.join(artifactsDir, name));
  for (const dir of [dataHome, videos, several, bulkOut]) fs.mkdirSync(dir, { recursive: true });
  makeClip(clip, { seconds: 8, size: '640x360' });
  makeClip(longClip, { seconds: 40, size: '1280x720' });
  fs.writeFileSync(notAVideo, 'this is a shopping list, not a video\n');
  for (const name of ['one.mp4', 'two.mov', 'three.mkv'])
    makeClip(path.join(several, name), { seconds: 2, size: '320x180' });
  mirror = await startMirror({ dataDir: path.join(work, 'mirror'), args: ['--release', '1.3.0'] });
});

after(async () => {
  try {
    await program?.close();
  } finally {
    await mirror?.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// One journey: a step that fails leaves the program where no later step can start.
let broken = false;
function step(name, body) {
  test(name, async (t) => {
    if (broken) return t.skip('an earlier step failed');
    try {
      await body();
    } catch (error) {
      broken = true;
      throw error;
    }
  });
}

/** Saves the page as the next numbered picture of the journey. */
async function photograph(name) {
  // Two frames, so the picture shows the screen just reached rather than the one before.
  await program.session.executeAsync(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));',
  );
  shot += 1;
  await program.screenshot(`journey-${String(shot).padStart(2, '0')}-${name}`);
}

const state = () =>
  program.run(`const t = window.__QUORVANE_TEST__;
    return { area: t.screenStore.mainArea, screen: t.screenStore.screen,
             welcome: t.screenStore.welcomeShown, settings: t.screenStore.settingsShown,
             error: t.screenStore.errorMessage };`);

/** Waits until the main area shows `area`; a failure names it. */
async function onScreen(area, timeout = 30_000) {
  return program.waitFor(
    async () => {
      const s = await state();
      return s.area === area ? s : null;
    },
    { timeout, what: `the ${area} screen` },
  );
}

/** The element `css` once it is on the page; a failure names it and the screen. */
function element(css, where) {
  return program.waitFor(() => program.session.find(css).catch(() => null), {
    what: `${css} on the ${where}`,
  });
}

async function click(css, where) {
  await program.session.click(await element(css, where));
}

/** Clicks the button or menu entry that reads `text`. */
async function clickText(text, where) {
  const found = await program.waitFor(
    async () => {
      const ref = await program.run(
        `return [...document.querySelectorAll('button')]
           .find((b) => b.textContent.trim() === arguments[0]) ?? null;`,
        [text],
      );
      return ref ? Object.values(ref)[0] : null;
    },
    { what: `"${text}" on the ${where}` },
  );
  await program.session.click(found);
}

function dropOnWindow(...paths) {
  const [x, y] = windowCentre(program.display, 'Quorvane', 900);
  const out = execFileSync(source, ['drop', String(x), String(y), ...paths], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    encoding: 'utf8',
    timeout: 30_000,
  }).trim();
  assert.equal(out, 'ended');
}

async function typeInto(css, text, where) {
  // End and Backspaces empty the field as a user would; Enter applies the typing.
  const field = await element(css, where);
  await program.session.sendKeys(field, `\uE010${'\uE003'.repeat(12)}${text}\uE007`);
}

step('first start: the engine comes from the mirror, then Welcome', async () => {
  program = await launch({ dataHome, opener: 'stand-in' });
  await program.use('splashscreen');
  let photographed = false;
  const seen = await sampleSplash(program, async (splash) => {
    if (!photographed && splash.checklist) {
      photographed = true;
      // The window may close between the sample and the picture.
      await photograph('splash-download').catch(() => {});
    }
  });
  assert.ok(
    seen.some((s) => s.checklist),
    'the splash page showed the download checklist',
  );
  assert.ok(!seen.at(-1).error, `the splash page failed: ${seen.at(-1).message}`);
  await program.waitForHandOver();
  await program.waitFor(async () => (await state()).welcome, { what: 'the Welcome overlay' });
  await onScreen('drop-zone');
  await photograph('welcome');
  const before = await program.run(
    'return window.__QUORVANE_TEST__.updateStore.isChecking || !!window.__QUORVANE_TEST__.updateStore.updateInfo;',
  );
  assert.equal(before, false, 'no update check before "Get Started"');
  const reached = () => mirror.lines.filter((l) => /^(analytics|error report)/.test(l));
  assert.deepEqual(reached(), [], 'no analytics or error report before "Get Started"');
  await clickText('Get Started', 'Welcome overlay');
  await program.waitFor(async () => !(await state()).welcome, { what: 'Welcome to close' });
  await program.waitFor(
    () => program.run('return !!window.__QUORVANE_TEST__.updateStore.updateInfo;'),
    { what: 'the update check after "Get Started"' },
  );
  // The mirror offers release 1.3.0: the banner shows, and the user closes it.
  await element('[data-testid="update-banner"]', 'drop zone');
  await photograph('drop-zone');
  await click('[data-testid="update-banner-close"]', 'update banner');
});

step('one dropped file: workspace, trim and crop, Squeeze It!, progress, result', async () => {
  dropOnWindow(clip);
  await onScreen('workspace');
  await photograph('workspace');

  await click('[data-tab="trim"]', 'workspace');
  await typeInto('[data-field="start-time"]', '1', 'trim tab');
  await typeInto('[data-field="end-time"]', '6', 'trim tab');
  await photograph('trim');
  await click('[data-tab="crop"]', 'workspace');
  await typeInto('[data-field="crop-w"]', '480', 'crop tab');
  await typeInto('[data-field="crop-h"]', '270', 'crop tab');
  await photograph('crop');
  const edits = await program.run(
    'const e = window.__QUORVANE_TEST__.editorStore; return [e.trimStart, e.trimEnd, e.cropW, e.cropH];',
  );
  assert.deepEqual(edits, [1, 6, 480, 270]);

  await click('[data-testid="squeeze"]', 'workspace');
  // The save dialog offers the name beside the input; Return takes it.
  await confirmDialog(program, source, 'Save compressed video');
  await onScreen('progress');
  await photograph('progress');
  await onScreen('result', 60_000);
  await photograph('result');
  const output = path.join(videos, 'holiday-squeezed.mp4');
  assert.ok(fs.existsSync(output), 'the output beside the input');

  await click('.result-open-folder', 'result screen');
  await program.waitFor(() => program.openedAddresses().includes(videos), {
    what: 'the folder to be opened',
  });
  await click('.result-reset', 'result screen');
  await onScreen('drop-zone');
});

step('Cancel during a compression: the same workspace at once, its edits kept', async () => {
  dropOnWindow(longClip);
  await onScreen('workspace');
  await click('[data-tab="trim"]', 'workspace');
  await typeInto('[data-field="start-time"]', '2', 'trim tab');
  await click('[data-testid="squeeze"]', 'workspace');
  await confirmDialog(program, source, 'Save compressed video');
  await onScreen('progress');
  await program.waitFor(
    () => program.run('return !!window.__QUORVANE_TEST__.compressionStore.progress;'),
    { what: 'the first progress on the progress screen' },
  );
  // The first click asks, the second cancels.
  await click('.progress-cancel', 'progress screen');
  await click('.progress-cancel[data-confirming="true"]', 'progress screen');
  const back = await onScreen('workspace');
  assert.equal(back.error, null);
  assert.equal(
    await program.run('return window.__QUORVANE_TEST__.editorStore.trimStart;'),
    2,
    'the trim is kept',
  );
  // The job's "Cancelled" answer arrives later and moves nothing.
  await program.waitForAnswers();
  assert.equal((await state()).area, 'workspace');
  assert.equal(
    fs.existsSync(path.join(videos, 'lecture-squeezed.mp4')),
    false,
    'no partial output',
  );
  await photograph('workspace-after-cancel');
  await click('[aria-label="Start over"]', 'workspace');
  await onScreen('drop-zone');
});

step('a text file named .mp4: the error panel, then Try Again', async () => {
  dropOnWindow(notAVideo);
  const failed = await onScreen('error-panel');
  assert.match(failed.error, /^Failed to load video: /);
  // Welcome left error reports on, so the failure is reported.
  await program.waitFor(() => mirror.lines.some((l) => l.startsWith('error report')), {
    what: 'the error report of the failed probe at the mirror',
  });
  await photograph('error');
  // The panel is the root's own: seen once more in each appearance and a long and a CJK text.
  for (const [appearance, locale] of [
    ['dark', 'de'],
    ['light', 'ja'],
  ]) {
    await program.setLook(appearance, locale);
    await sleep(400); // past the colour transitions
    await photograph(`error-${appearance}-${locale}`);
  }
  await program.setLook('system', 'en');
  await click('.error-retry', 'error panel');
  await onScreen('drop-zone');
});

step('Settings: the language changes at once', async () => {
  await click('[aria-label="Settings"]', 'drop zone');
  await click('[data-testid="language-select"] option[value="de"]', 'Settings overlay');
  await program.waitFor(
    async () => (await program.run('return document.body.innerText;')).includes('Einstellungen'),
    { what: 'the German Settings overlay' },
  );
  await photograph('settings-de');
  await click('[data-testid="appearance-select"] option[value="dark"]', 'Settings overlay');
  await program.waitFor(
    () => program.run("return document.documentElement.classList.contains('dark');"),
    { what: 'the dark appearance' },
  );
  await click('[data-testid="settings-close"]', 'Settings overlay');
  await program.waitFor(async () => !(await state()).settings, { what: 'Settings to close' });
  await photograph('drop-zone-de-dark');
});

step('three files dropped at once: bulk list, Squeeze All!, summary', async () => {
  dropOnWindow(...['one.mp4', 'two.mov', 'three.mkv'].map((name) => path.join(several, name)));
  await onScreen('bulk-panel');
  await program.waitFor(
    () => program.run('return !window.__QUORVANE_TEST__.bulkStore.isReading;'),
    { what: 'the three files read' },
  );
  const names = await program.run(
    'return window.__QUORVANE_TEST__.bulkStore.files.map((f) => f.fileName).sort();',
  );
  assert.deepEqual(names, ['one.mp4', 'three.mkv', 'two.mov']);
  await program.run('window.__QUORVANE_TEST__.bulkStore.setOutputFolder(arguments[0]);', [bulkOut]);
  await photograph('bulk-list');
  await click('[data-testid="bulk-squeeze-all"]', 'bulk list');
  await onScreen('bulk-progress');
  await photograph('bulk-progress');
  await onScreen('bulk-result', 90_000);
  await photograph('bulk-result');
  assert.equal(await program.run('return window.__QUORVANE_TEST__.bulkStore.completedFiles;'), 3);
  assert.equal(fs.readdirSync(bulkOut).filter((f) => f.endsWith('.mp4')).length, 3);
  await click('[data-testid="bulk-squeeze-more"]', 'bulk summary');
  await onScreen('drop-zone');
});

step('a restart keeps the settings and skips Welcome', async () => {
  await program.close();
  program = await launch({ dataHome });
  await program.waitForHandOver();
  await onScreen('drop-zone');
  await program.waitFor(
    async () => (await program.run('return document.body.innerText;')).includes('Videos hier'),
    { what: 'the stored German on the drop zone' },
  );
  const s = await state();
  assert.equal(s.welcome, false, 'no Welcome on the second start');
  assert.equal(
    await program.run("return document.documentElement.classList.contains('dark');"),
    true,
  );
  await photograph('restart');

  await click('[aria-label="Einstellungen"]', 'drop zone');
  await click('[data-testid="language-select"] option[value="ja"]', 'Settings overlay');
  await click('[data-testid="appearance-select"] option[value="light"]', 'Settings overlay');
  await click('[data-testid="settings-close"]', 'Settings overlay');
  await program.waitFor(async () => !(await state()).settings, { what: 'Settings to close' });
  dropOnWindow(clip);
  await onScreen('workspace');
  await photograph('workspace-ja');
});
