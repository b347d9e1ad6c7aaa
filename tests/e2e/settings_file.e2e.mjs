// The settings file when it cannot be used, in the real program: a file cut short is kept
// aside under a name that says so, bytes unchanged, and the user is told once; a file that
// cannot be written makes the save say why instead of Welcome coming back silently; a link to
// a device in its place is kept aside the same way, and what is saved then holds.
// Its "Get Started" leaves the usage reports on, so the start's event goes to the build's
// analytics address on the local mirror's port: this test holds the distribution-port lock,
// or another suite's stand-in there would count it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { click } from './lib/input.mjs';
import { findByText, photograph, shown } from './lib/overlay_helpers.mjs';
import { launch } from './lib/quorvane.mjs';

const toasts = (program) =>
  program.run(
    `return [...document.querySelectorAll('[role="alert"]')].map((e) => e.textContent.trim());`,
  );

test('a cut settings file is kept aside and the user is told it was reset', async () => {
  // The user's answers: no reports, Welcome done. Cut to 120 bytes, the text still says so.
  const whole = JSON.stringify(
    {
      analyticsEnabled: false,
      errorReportingEnabled: false,
      onboardingCompleted: true,
      autoCheckUpdates: false,
      lastUpdateCheck: 1700000000000,
      skippedVersion: null,
      locale: 'en',
      appearance: 'system',
      rememberCompression: false,
    },
    null,
    2,
  );
  const cut = Buffer.from(whole).subarray(0, 120);
  const program = await launch({
    engine: 'preinstalled',
    prepare: (appData) => fs.writeFileSync(path.join(appData, 'settings.json'), cut),
  });
  try {
    await program.waitForHandOver();
    const appData = program.appData;
    const kept = await program.waitFor(
      () => fs.readdirSync(appData).find((name) => name.startsWith('settings.json.unreadable-')),
      { what: 'the cut file kept aside' },
    );
    assert.match(kept, /^settings\.json\.unreadable-\d{8}-\d{6}$/);
    assert.deepEqual(fs.readFileSync(path.join(appData, kept)), cut);
    // The first save wrote a whole file in its place.
    JSON.parse(fs.readFileSync(path.join(appData, 'settings.json'), 'utf8'));

    await program.waitFor(async () => (await toasts(program)).length > 0, {
      what: 'the toast about the reset',
    });
    assert.deepEqual(await toasts(program), [
      `Your settings could not be read and were reset. The old file was kept as ${kept}.`,
    ]);
    assert.ok(await shown(program, '[data-testid="welcome-screen"]'), 'Welcome asks again');
    await photograph(program, 'settings-file-reset', async () => (await toasts(program)).length);
  } finally {
    await program.close();
  }
});

test('a settings file that cannot be written: "Get Started" says why', async () => {
  const program = await launch({
    engine: 'preinstalled',
    prepare: (appData) => fs.mkdirSync(path.join(appData, 'settings.json')),
  });
  try {
    await program.waitForHandOver();
    const welcome = '[data-testid="welcome-screen"]';
    await program.waitFor(() => shown(program, welcome), { what: 'Welcome' });
    await program.setLook('light', 'en');
    await findByText(program, `${welcome} button`, 'Get Started');
    await click(program.session, `${welcome} button[data-e2e]`);
    await program.waitFor(async () => (await toasts(program)).length > 0, {
      what: 'the error toast',
    });
    const folder = path.join(program.appData, 'settings.json');
    assert.deepEqual(await toasts(program), [
      `Your settings could not be saved: ${folder}: a folder is in its place`,
    ]);
    assert.equal(await shown(program, welcome), false, 'Welcome stays');
    assert.ok(fs.statSync(folder).isDirectory());
    await photograph(
      program,
      'settings-file-save-failed',
      async () => (await toasts(program)).length,
    );
  } finally {
    await program.close();
  }
});

test('a settings file nested 100,000 deep is kept aside, and the program starts and saves', async () => {
  const deep = Buffer.from(
    `{"onboardingCompleted": true, "locale": "en", "deep": ${'['.repeat(100_000)}${']'.repeat(100_000)}}`,
  );
  const program = await launch({
    engine: 'preinstalled',
    prepare: (appData) => fs.writeFileSync(path.join(appData, 'settings.json'), deep),
  });
  try {
    await program.waitForHandOver();
    const appData = program.appData;
    const kept = await program.waitFor(
      () => fs.readdirSync(appData).find((name) => name.startsWith('settings.json.unreadable-')),
      { what: 'the deep file kept aside' },
    );
    assert.deepEqual(fs.readFileSync(path.join(appData, kept)), deep);
    await program.waitFor(async () => (await toasts(program)).length > 0, {
      what: 'the toast about the reset',
    });
    assert.deepEqual(await toasts(program), [
      `Your settings could not be read and were reset. The old file was kept as ${kept}.`,
    ]);
    // The program wrote a whole file of its own in its place, and saves changes to it.
    const file = path.join(appData, 'settings.json');
    const first = await program.waitFor(
      () => {
        try {
          return JSON.parse(fs.readFileSync(file, 'utf8'));
        } catch {
          return null;
        }
      },
      { what: 'the first save' },
    );
    assert.equal(first.deep, undefined);
    assert.equal(
      await program.inPage(`await t.settingsStore.saveSettings(arguments[0]); return true;`, [
        { ...first, locale: 'de' },
      ]),
      true,
    );
    const saved = fs.readFileSync(file, 'utf8');
    assert.equal(JSON.parse(saved).locale, 'de');
    assert.ok(saved.length < 4096, 'nothing of the deep value is left in it');
    assert.equal(program.endedNote(), '', 'the program still runs');
  } finally {
    await program.close();
  }
});

test('a settings file linked to /dev/zero is kept aside, and a change holds over a restart', async () => {
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-settings-zero-'));
  const welcome = '[data-testid="welcome-screen"]';
  let program = await launch({
    dataHome,
    engine: 'preinstalled',
    prepare: (appData) => fs.symlinkSync('/dev/zero', path.join(appData, 'settings.json')),
  });
  try {
    await program.waitForHandOver();
    await program.waitFor(async () => (await toasts(program)).length > 0, {
      what: 'the toast about the reset',
    });
    const appData = program.appData;
    const kept = fs
      .readdirSync(appData)
      .find((name) => name.startsWith('settings.json.unreadable-'));
    assert.ok(kept, `kept aside: ${fs.readdirSync(appData)}`);
    assert.deepEqual(await toasts(program), [
      `Your settings could not be read and were reset. The old file was kept as ${kept}.`,
    ]);
    // The link itself went aside; its target is as it was.
    assert.equal(fs.readlinkSync(path.join(appData, kept)), '/dev/zero');
    assert.ok(fs.statSync('/dev/zero').isCharacterDevice());

    await program.waitFor(() => shown(program, welcome), { what: 'Welcome' });
    await findByText(program, `${welcome} button`, 'Get Started');
    await click(program.session, `${welcome} button[data-e2e]`);
    await program.waitFor(async () => !(await shown(program, welcome)), {
      what: 'Welcome to close',
    });
    const file = path.join(appData, 'settings.json');
    assert.ok(fs.lstatSync(file).isFile(), 'a regular file took the name');
    assert.equal(JSON.parse(fs.readFileSync(file, 'utf8')).onboardingCompleted, true);
    await program.close();

    program = await launch({ dataHome, engine: 'preinstalled' });
    await program.waitForHandOver();
    // Start-up decides on Welcome as soon as the settings are in, before the next paint.
    await program.waitFor(
      () =>
        program.inPage(`if (!t.settingsStore.onboardingCompleted) return false;
                            await frame();
                            return true;`),
      { what: 'the saved settings to be loaded' },
    );
    assert.equal(await shown(program, welcome), false, 'Welcome is not asked again');
    assert.equal(
      await program.inPage('return await t.settingsStore.unreadableFileKeptAs();'),
      null,
      'the saved file was read',
    );
    assert.ok(fs.lstatSync(path.join(program.appData, 'settings.json')).isFile());
  } finally {
    await program.close();
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
});
