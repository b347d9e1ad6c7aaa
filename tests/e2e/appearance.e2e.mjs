// The application page shell in the real web view: the stored appearance and language apply
// at start and reach the window theme, and a settings file the page cannot use changes
// nothing and stays as it is.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { identifier, launch } from './lib/quorvane.mjs';
import { mainWindowShown } from './lib/x11.mjs';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-appearance-'));
let program;

after(async () => {
  try {
    await program?.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

/** Starts the program with `settings` (text) as its settings file and waits for the page. */
async function start(name, settings) {
  await program?.close();
  const dataHome = path.join(work, name);
  const appData = path.join(dataHome, identifier);
  fs.mkdirSync(appData, { recursive: true });
  const file = path.join(appData, 'settings.json');
  if (settings !== undefined) fs.writeFileSync(file, settings);
  program = await launch({ dataHome, engine: 'preinstalled' });
  await program.use('main');
  await program.waitFor(() => mainWindowShown(program.display), {
    what: 'the main window to be shown',
  });
  return file;
}

const PAGE_STATE = `
  const root = document.documentElement;
  const css = getComputedStyle(root);
  const rgb = getComputedStyle(document.body).backgroundColor.match(/\\d+/g).map(Number);
  return {
    dark: root.classList.contains('dark'),
    scheme: root.style.colorScheme,
    accent: css.getPropertyValue('--brand-accent').trim(),
    muted: css.getPropertyValue('--sys-muted').trim(),
    background: rgb.slice(0, 3),
    titleBar: getComputedStyle(document.querySelector('.titlebar')).display,
    offset: getComputedStyle(document.querySelector('.titlebar-offset')).paddingTop,
    platform: document.body.className,
    tagline: document.querySelector('.drop-zone-title').textContent.trim(),
    systemDark: matchMedia('(prefers-color-scheme: dark)').matches,
  };`;

const brightness = ([r, g, b]) => (r + g + b) / 3;

test('a stored dark appearance and language apply at start', async () => {
  await start('dark', JSON.stringify({ appearance: 'dark', locale: 'de' }, null, 2));
  const state = await program.waitFor(
    async () => {
      const s = await program.run(PAGE_STATE);
      return s.dark && s.systemDark ? s : null;
    },
    { what: 'the dark appearance' },
  );
  assert.equal(state.scheme, 'dark');
  assert.equal(state.accent, '#f59e0b');
  assert.equal(state.muted, '#9ca3af');
  assert.ok(brightness(state.background) < 64, `dark background ${state.background}`);
  assert.equal(state.tagline, 'Videos hier ablegen');
  // The page draws its own frame on Linux, as on Windows.
  assert.ok(state.platform.split(' ').includes('platform-windows'), state.platform);
  assert.equal(state.titleBar, 'flex');
  assert.equal(state.offset, '32px');
  await program.screenshot('app-shell-dark');
  program.screenshotScreen('app-shell-dark-screen');
});

test('a stored light appearance stays light; the window theme follows set_theme', async () => {
  await start('light', JSON.stringify({ appearance: 'light', locale: 'fr' }, null, 2));
  const state = await program.waitFor(
    async () => {
      const s = await program.run(PAGE_STATE);
      return s.scheme === 'light' && s.tagline.startsWith('Déposez') ? s : null;
    },
    { what: 'the light appearance' },
  );
  assert.equal(state.dark, false);
  assert.equal(state.accent, '#dc2626');
  assert.equal(state.muted, '#6b7280');
  assert.deepEqual(state.background, [255, 255, 255]);
  assert.equal(state.systemDark, false);
  await program.screenshot('app-shell-light');
  program.screenshotScreen('app-shell-light-screen');

  // The window's theme is what the web view reports as the system's colour scheme.
  const systemDark = () =>
    program.run("return matchMedia('(prefers-color-scheme: dark)').matches;");
  assert.deepEqual(
    await program.invoke('plugin:window|set_theme', {
      label: 'main',
      value: 'dark',
    }),
    {
      ok: true,
      value: null,
    },
  );
  await program.waitFor(systemDark, { what: 'the dark window theme' });
  await program.invoke('plugin:window|set_theme', {
    label: 'main',
    value: null,
  });
  await program.waitFor(async () => !(await systemDark()), {
    what: 'the system theme again',
  });
});

test('a settings file the page cannot use gives the defaults; values of the wrong type are left alone', async () => {
  // Unreadable as a whole, it holds no language either, so the detected one replaces it.
  const broken = '{"appearance": 5, "locale": "de", "onboardingCompleted": "yes", ';
  let file = await start('not-json', broken);
  let state = await program.run(PAGE_STATE);
  assert.equal(state.dark, false);
  assert.equal(state.scheme, 'light dark');
  assert.equal(state.tagline, 'Drop your videos here');
  await program.waitFor(() => fs.readFileSync(file, 'utf8').includes('"locale": "en"'), {
    what: 'the detected language in place of the unreadable file',
  });

  const wrongTypes = JSON.stringify({
    appearance: 5,
    locale: 'de',
    onboardingCompleted: 'yes',
  });
  file = await start('wrong-types', wrongTypes);
  state = await program.waitFor(
    async () => {
      const s = await program.run(PAGE_STATE);
      return s.tagline.startsWith('Videos hier') ? s : null;
    },
    { what: 'the stored language' },
  );
  assert.equal(state.scheme, 'light dark', 'the appearance of the wrong type counts as absent');
  const settings = await program.run(
    'return { ...window.__QUORVANE_TEST__.settingsStore.current };',
  );
  assert.equal(settings.appearance, 'system');
  assert.equal(settings.onboardingCompleted, false);
  assert.equal(settings.locale, 'de');
  // What the start-up would write is written once its calls are answered and the program has
  // ended, since the end writes what is pending.
  await program.waitForAnswers();
  process.kill(program.pid(), 'SIGTERM');
  assert.equal(await program.waitForExit(60_000), 0);
  assert.equal(fs.readFileSync(file, 'utf8'), wrongTypes);
});

test('an absent file yields the defaults with the detected language saved', async () => {
  const file = await start('absent');
  // The nine keys are written one by one; the file is complete once all are in.
  const saved = await program.waitFor(
    () => {
      const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '{}';
      const values = JSON.parse(text);
      return Object.keys(values).length === 9 ? values : null;
    },
    { what: 'the settings file with the detected language' },
  );
  assert.match(saved.locale, /^[a-z]{2}$/, 'a detected language code');
  assert.deepEqual(saved, {
    analyticsEnabled: false,
    errorReportingEnabled: false,
    onboardingCompleted: false,
    autoCheckUpdates: true,
    lastUpdateCheck: 0,
    skippedVersion: null,
    locale: saved.locale,
    appearance: 'system',
    rememberCompression: false,
  });

  await program.session.executeAsync(
    `const done = arguments[0];
     const store = window.__QUORVANE_TEST__.settingsStore;
     store.saveSettings({ ...store.current, locale: 'uk', onboardingCompleted: true }).then(done);`,
  );
  await program.waitFor(() => fs.readFileSync(file, 'utf8').includes('"uk"'), {
    what: 'the changed settings file',
  });
  assert.equal(
    fs.readFileSync(file, 'utf8'),
    `{
  "analyticsEnabled": false,
  "errorReportingEnabled": false,
  "onboardingCompleted": true,
  "autoCheckUpdates": true,
  "lastUpdateCheck": 0,
  "skippedVersion": null,
  "locale": "uk",
  "appearance": "system",
  "rememberCompression": false
}`,
  );
});
