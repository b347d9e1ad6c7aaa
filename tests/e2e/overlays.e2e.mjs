// The Welcome, Settings and About overlays in the real program, driven by real pointer and
// key input: first-start consent, settings that apply and save at once, and the About card.
// Takes the distribution port: the settings' update check asks the local mirror.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { mainWindowShown, topLevelWindows, windowCentre } from './lib/x11.mjs';
import { launch, startMirror } from './lib/quorvane.mjs';
import { Keys } from './lib/webdriver.mjs';
import { clickText, findByText, photograph, readSettings, shown } from './lib/overlay_helpers.mjs';

// Built beside the program from drop_source.c: keys and presses from the X level.
const source = process.env.QUORVANE_DROP_SOURCE;
let mirror;
let program;

/** Holds Return down over the main window for `ms`, long enough for the key to repeat. */
function holdReturn(ms) {
  const [x, y] = windowCentre(program.display, 'Quorvane', 900);
  execFileSync(source, ['hold', String(x), String(y), String(ms)], {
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

/** Starts noting the commands the page sends, where they leave it (the bridge is frozen). */
const watchCommands = () =>
  program.run(
    `const handler = window.webkit.messageHandlers.quorvane;
     window.__e2eHandler = handler;
     const post = handler.postMessage.bind(handler);
     window.__e2eSent = [];
     handler.postMessage = (text) => {
       const { cmd, args } = JSON.parse(text);
       window.__e2eSent.push(cmd === 'plugin:store|set' ? 'set ' + args.key : cmd);
       return post(text);
     };
     window.__e2eRepeats = 0;
     addEventListener('keydown', (e) => e.repeat && window.__e2eRepeats++, true);`,
  );

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  mirror = await startMirror({ args: ['--release', '1.3.0'] });
  program = await launch({ engine: 'preinstalled', opener: 'stand-in' });
  await program.use('main');
  // Pictures of a window not yet shown come out black.
  await program.waitFor(() => mainWindowShown(program.display), {
    what: 'the main window to be shown',
  });
  await program.waitFor(() => shown(program, '[data-testid="welcome-screen"]'), {
    what: 'the Welcome overlay on first start',
  });
});

after(async () => {
  try {
    await program?.close();
  } finally {
    await mirror?.stop();
  }
});

const text = (selector) =>
  program.run('return document.querySelector(arguments[0])?.innerText ?? null;', [selector]);

const TAB = '\uE004';
const SHIFT = '\uE008';

/** Presses Tab, or Shift+Tab, as a user at the keyboard does. */
const tab = (backwards = false) =>
  program.session.actions([
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        ...(backwards ? [{ type: 'keyDown', value: SHIFT }] : []),
        { type: 'keyDown', value: TAB },
        { type: 'keyUp', value: TAB },
        ...(backwards ? [{ type: 'keyUp', value: SHIFT }] : []),
      ],
    },
  ]);

/** Where the keyboard focus is: inside the open dialog (its label), or what holds it. */
const focusAt = () =>
  program.run(
    `const at = document.activeElement;
     const dialog = at?.closest('[role="dialog"]');
     return dialog ? 'dialog: ' + (at.textContent.trim() || at.getAttribute('aria-label'))
                   : 'outside: ' + (at?.getAttribute('aria-label') ?? at?.tagName);`,
  );

/** Tabs `count` times (backwards when asked) and answers where the focus went each time. */
async function tabRound(count, backwards = false) {
  const seen = [];
  for (let i = 0; i < count; i++) {
    await tab(backwards);
    seen.push(await focusAt());
  }
  return seen;
}

test('Welcome holds the keyboard: Tab and Shift+Tab never reach the page or the title bar', async () => {
  const welcome = '[data-testid="welcome-screen"]';
  // The card has the focus from the start: its first switch.
  assert.match(await focusAt(), /^dialog: Send anonymous usage analytics/);
  const entries = await program.run(
    `return document.querySelectorAll('${welcome} [role="dialog"] button, ${welcome} a').length;`,
  );
  const forth = await tabRound(entries * 2 + 1);
  const back = await tabRound(entries * 2 + 1, true);
  for (const where of [...forth, ...back]) assert.match(where, /^dialog: /, where);
  // Every entry of the card comes round, "Get Started" among them.
  assert.equal(new Set(forth).size, entries, forth.join(' | '));
  assert.ok(forth.includes('dialog: Get Started'), forth.join(' | '));
  assert.ok(await shown(program, welcome));
});

test('first start: Welcome over the page, the terms link, and Enter held down completes it once', async () => {
  const welcome = '[data-testid="welcome-screen"]';
  // Before the answer only the detected language is stored; onboarding is not complete.
  const before = readSettings(program);
  assert.equal(before?.onboardingCompleted ?? false, false, 'no answer is stored yet');
  const switches = await program.run(
    `return [...document.querySelectorAll('${welcome} [role="switch"]')]
       .map((s) => s.getAttribute('aria-checked'));`,
  );
  assert.deepEqual(switches, ['true', 'true']);
  await photograph(program, 'welcome', () => shown(program, welcome));

  await clickText(program, `${welcome} a`, 'Terms and Privacy Policy');
  await program.waitFor(() => program.openedAddresses().length > 0, {
    what: 'the legal page to open',
  });
  assert.deepEqual(program.openedAddresses(), [
    'https://quorvane.tindrel.com/legal/?utm_source=quorvane&utm_medium=app&utm_campaign=welcome',
  ]);
  assert.ok(await shown(program, welcome), 'the terms link does not close Welcome');

  // A click anywhere on the row flips the switch.
  await clickText(program, `${welcome} [role="switch"]`, 'Send anonymous usage analytics');
  await program.session.pressKey(Keys.ESCAPE);
  assert.ok(await shown(program, welcome), 'Escape does not close Welcome');
  await watchCommands();
  holdReturn(600);
  await program.waitFor(async () => !(await shown(program, welcome)), {
    what: 'Welcome to close on Enter',
  });
  await program.waitFor(
    () =>
      program.run(
        `return window.__e2eSent.includes('check_for_updates') &&
           !window.__QUORVANE_TEST__.updateStore.isChecking;`,
      ),
    { what: 'the update check that follows the answer' },
  );
  const { sent, repeats } = await program.run(
    'return { sent: window.__e2eSent, repeats: window.__e2eRepeats };',
  );
  assert.ok(repeats > 0, 'the held key repeated');
  // The answer saves the nine settings once; the update check after it saves them again.
  const count = (name) => sent.filter((cmd) => cmd === name).length;
  assert.equal(count('check_for_updates'), 1, `one update check: ${sent}`);
  assert.equal(count('set onboardingCompleted'), 2, `one save of the answer: ${sent}`);
  const settings = await program.waitFor(
    () => (readSettings(program)?.onboardingCompleted ? readSettings(program) : null),
    { what: 'the completed onboarding in the settings file' },
  );
  assert.equal(settings.analyticsEnabled, false);
  assert.equal(settings.errorReportingEnabled, true);
  assert.equal(settings.locale, 'en');
});

test('Settings: the language, the appearance and the remember switch apply and save', async () => {
  await clickText(program, 'button[aria-label="Settings"]');
  const screen = '[data-testid="settings-screen"]';
  await program.waitFor(() => shown(program, screen), { what: 'the Settings overlay' });
  await photograph(program, 'settings', () => shown(program, screen));

  await program.session.click(await findByText(program, `${screen} option[value="uk"]`));
  await program.waitFor(async () => (await text(`${screen} h2`)) === 'Налаштування', {
    what: 'the Settings title in Ukrainian',
  });
  // Every text of the page changes, not only the overlay's.
  assert.ok(
    await shown(program, 'button[title="Налаштування"]'),
    "the frame's Settings button speaks Ukrainian too",
  );
  await program.waitFor(() => readSettings(program)?.locale === 'uk', {
    what: 'the stored language "uk"',
  });
  // Screen readers and the glyphs follow the page's own language.
  assert.equal(await program.run('return document.documentElement.lang;'), 'uk');

  await program.session.click(await findByText(program, `${screen} option[value="dark"]`));
  await program.waitFor(
    () =>
      program.run(`return document.documentElement.classList.contains('dark')
        && matchMedia('(prefers-color-scheme: dark)').matches;`),
    { what: 'the page and the window theme to turn dark' },
  );
  await program.waitFor(() => readSettings(program)?.appearance === 'dark', {
    what: 'the stored dark appearance',
  });

  const remember = `${screen} section:nth-of-type(2) [role="switch"]`;
  await program.run(
    `window.__QUORVANE_TEST__.settingsStore.saveSavedCompression(
       { preset: 'web', crf: 28, width: 1280, keepAudio: true, maxFps: 30 });`,
  );
  await program.waitFor(() => readSettings(program)?.savedCompression, {
    what: 'the saved compression',
  });
  await program.session.click(await findByText(program, remember));
  await program.waitFor(() => readSettings(program)?.rememberCompression === true, {
    what: 'remember on',
  });
  await program.session.click(await findByText(program, remember));
  await program.waitFor(
    () => {
      const s = readSettings(program);
      return s && s.rememberCompression === false && !('savedCompression' in s);
    },
    { what: 'remember off and the saved compression deleted' },
  );
  const stored = readSettings(program);
  assert.equal(stored.onboardingCompleted, true);
  assert.equal(stored.analyticsEnabled, false);
  assert.equal(stored.locale, 'uk');

  // The check line against the mirror's release 1.3.0; it keeps its result while open.
  await clickText(program, `${screen} [data-testid="check-line"] button`);
  await program.waitFor(
    async () => (await text('[data-testid="check-line"]')).includes('Доступне оновлення'),
    { what: 'the check line to report the update' },
  );
  await photograph(program, 'settings-update-found', () => shown(program, screen));

  await program.session.pressKey(Keys.ESCAPE);
  await program.waitFor(async () => !(await shown(program, screen)), {
    what: 'Escape to close Settings',
  });
  // Reopened, the link is offered again.
  await clickText(program, 'button[aria-label="Налаштування"]');
  await program.waitFor(() => shown(program, `${screen} [data-testid="check-line"] button`), {
    what: 'the check link after reopening',
  });
  await program.session.click(await findByText(program, `${screen} option[value="en"]`));
  await program.waitFor(
    async () => (await program.run('return document.documentElement.lang;')) === 'en',
    {
      what: 'the page language back to English',
    },
  );
  await program.session.click(await findByText(program, `${screen} option[value="light"]`));
  await program.session.pressKey(Keys.ESCAPE);
  await program.waitFor(async () => !(await shown(program, screen)), {
    what: 'Settings to close',
  });
});

test('Settings from the gear takes the focus, keeps Tab inside, and Escape gives it back', async () => {
  const screen = '[data-testid="settings-screen"]';
  const gear = 'button[aria-label="Settings"]';
  await clickText(program, gear);
  await program.waitFor(() => shown(program, screen), { what: 'the Settings overlay' });
  assert.equal(await focusAt(), 'dialog: Close');
  const round = await tabRound(14);
  for (const where of round) assert.match(where, /^dialog: /, where);
  assert.deepEqual(await tabRound(2, true), [round[12], round[11]]);
  await program.session.pressKey(Keys.ESCAPE);
  await program.waitFor(async () => !(await shown(program, screen)), {
    what: 'Escape to close Settings',
  });
  assert.equal(await focusAt(), 'outside: Settings', 'the focus is back on the gear');

  // About, opened from its button, does the same.
  await clickText(program, 'button[aria-label="About"]');
  await program.waitFor(() => shown(program, '[data-testid="about-screen"]'), {
    what: 'the About overlay',
  });
  assert.equal(await focusAt(), 'dialog: Close');
  for (const where of await tabRound(8)) assert.match(where, /^dialog: /, where);
  await program.session.pressKey(Keys.ESCAPE);
  await program.waitFor(async () => !(await shown(program, '[data-testid="about-screen"]')), {
    what: 'Escape to close About',
  });
  assert.equal(await focusAt(), 'outside: About');
});

test('the context menu shows which entry the keys are on', async () => {
  rightClickAt(300, 300);
  await program.waitFor(() => shown(program, '.context-menu'), { what: 'the context menu' });
  const look = () =>
    program.run(
      `const at = document.activeElement;
       return { entry: at.textContent.trim(), fill: getComputedStyle(at).backgroundColor,
                plain: getComputedStyle(at.parentElement.querySelector('[role="menuitem"]:not(:focus)')
                  ?? document.querySelector('.context-menu [role="menuitem"]:not(:focus)')).backgroundColor };`,
    );
  await program.session.pressKey('\uE015');
  await program.session.pressKey('\uE015');
  const focused = await look();
  assert.equal(focused.entry, 'Open Files…');
  assert.notEqual(focused.fill, focused.plain, 'the focused entry is filled like a hovered one');
  await photograph(program, 'context-menu-keys', () => shown(program, '.context-menu'), [
    ['light', 'de'],
    ['dark', 'ja'],
  ]);
  await program.session.pressKey(Keys.ESCAPE);
  await program.waitFor(async () => !(await shown(program, '.context-menu')), {
    what: 'the menu to close',
  });
});

test('About: version and architecture, ten clicks on the developer, Escape', async () => {
  await clickText(program, 'button[aria-label="About"]');
  const screen = '[data-testid="about-screen"]';
  await program.waitFor(
    async () => (await text('[data-testid="about-version"]')) === 'Version 1.2.1 (x86_64)',
    { what: 'the version line' },
  );
  assert.match(await text('[data-testid="about-credit"]'), /^Developed by Tindrel Studio$/);
  await photograph(program, 'about', () => shown(program, screen));

  const opened = program.openedAddresses().length;
  const name = await findByText(program, '[data-testid="developer-name"]');
  for (let i = 0; i < 9; i++) await program.session.click(name);
  await program.waitForOpeners();
  assert.equal(program.openedAddresses().length, opened, 'nine clicks open nothing');
  await program.session.click(name);
  await program.waitFor(() => program.openedAddresses().length === opened + 1, {
    what: 'the developer page after the tenth click',
  });
  assert.equal(
    program.openedAddresses().at(-1),
    'https://tindrel.com/team/?utm_source=quorvane&utm_medium=app&utm_campaign=easter-egg',
  );

  await program.session.pressKey(Keys.ESCAPE);
  await program.waitFor(async () => !(await shown(program, screen)), {
    what: 'Escape to close About',
  });
});

test('Settings: a check that reaches no server says it failed', async () => {
  await mirror.stop();
  await clickText(program, 'button[aria-label="Settings"]');
  const screen = '[data-testid="settings-screen"]';
  await clickText(program, `${screen} [data-testid="check-line"] button`);
  await program.waitFor(
    async () => (await text('[data-testid="check-line"]')).startsWith('The update check failed.'),
    { timeout: 60_000, what: 'the check line to report the failed check' },
  );
  assert.equal(
    (await text('[data-testid="check-line"]')).replace(/\s+/g, ' ').trim(),
    'The update check failed. Try Again',
  );
  for (const [appearance, locale] of [
    ['light', 'de'],
    ['dark', 'ja'],
    ['dark', 'en'],
  ]) {
    await program.setLook(appearance, locale);
    await sleep(350); // past the colour transitions
    await program.screenshot(`settings-check-failed-${appearance}-${locale}`);
  }
  await program.setLook('light', 'en');
  await program.session.pressKey(Keys.ESCAPE);
});
