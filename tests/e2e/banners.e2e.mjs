// The update and architecture banners in the real program against the local distribution
// mirror (release 1.3.0): the offer, a failed download and its retry with live progress,
// Skip, the architecture banner whose dismissal outlives a restart, and a release server whose
// installer redirects elsewhere.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { mainWindowShown } from './lib/x11.mjs';
import {
  distPort,
  freePort,
  identifier,
  launch,
  listenWhenFree,
  startMirror,
} from './lib/quorvane.mjs';
import {
  clickText,
  photograph,
  readSettings,
  shown,
  writeSettings,
} from './lib/overlay_helpers.mjs';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-banners-'));
let mirror;
let program;

before(async () => {
  // The first installer request fails; the rest come in paced pieces.
  mirror = await startMirror({
    args: ['--release', '1.3.0', '--installer-failures', '1', '--installer-pace', '60'],
  });
});

after(async () => {
  try {
    await program?.close();
  } finally {
    await mirror?.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

const ONBOARDED = {
  analyticsEnabled: false,
  errorReportingEnabled: false,
  onboardingCompleted: true,
  locale: 'en',
};

/** Starts the program on `name`'s data folder, writing `settings` first when given. */
async function start(name, { settings, env } = {}) {
  await program?.close();
  const dataHome = path.join(work, name);
  if (settings) writeSettings(dataHome, identifier, settings);
  program = await launch({ dataHome, engine: 'preinstalled', opener: 'stand-in', env });
  await program.use('main');
  // Pictures of a window not yet shown come out black.
  await program.waitFor(() => mainWindowShown(program.display), {
    what: 'the main window to be shown',
  });
  await program.waitFor(
    () => program.run('return window.__QUORVANE_TEST__?.settingsStore.onboardingCompleted;'),
    { what: 'the stored settings in the page' },
  );
  return dataHome;
}

/**
 * Whether the web view has written `value` into the page's local storage under `dataHome`: it
 * keeps the entries in SQLite files, each value as UTF-16 text, a moment after they are set.
 */
function inWebStorage(dataHome, value) {
  const dir = path.join(dataHome, identifier, 'webview', 'data', 'localstorage');
  const bytes = Buffer.from(value, 'utf16le');
  return (
    fs.existsSync(dir) &&
    fs.readdirSync(dir).some((name) => fs.readFileSync(path.join(dir, name)).includes(bytes))
  );
}

const LANGUAGES = ['en', 'es', 'fr', 'de', 'it', 'pt', 'zh', 'ja', 'ru', 'uk'];
const banner = '[data-testid="update-banner"]';
const bannerState = () =>
  program.run(`return document.querySelector('${banner} [data-state]')?.dataset.state ?? null;`);
const waitForState = (state) =>
  program.waitFor(async () => (await bannerState()) === state, {
    what: `the update banner's ${state} state`,
  });

test('the offer, a failing download with Retry, then a download with live progress', async () => {
  await start('download', { settings: ONBOARDED });
  await waitForState('offer');
  assert.match(
    await program.run(`return document.querySelector('${banner}').innerText;`),
    /v1\.3\.0/,
  );
  await photograph(program, 'update-banner-offer', async () => (await bannerState()) === 'offer');

  await clickText(program, `${banner} button`, 'Download');
  await waitForState('failed');
  await photograph(program, 'update-banner-failed', async () => (await bannerState()) === 'failed');

  await clickText(program, `${banner} button`, 'Retry');
  const seen = new Set();
  await program.waitFor(
    async () => {
      const { state, percent } = await program.run(
        `const store = window.__QUORVANE_TEST__.updateStore;
         return { state: document.querySelector('${banner} [data-state]')?.dataset.state,
                  percent: document.querySelector('[data-testid="download-percent"]')?.textContent };`,
      );
      if (percent) seen.add(percent);
      return state === 'complete';
    },
    { interval: 40, what: 'the download to complete' },
  );
  const midway = [...seen].map((p) => Number.parseInt(p, 10)).filter((p) => p > 0 && p < 100);
  assert.ok(midway.length >= 2, `a rising percentage, saw ${[...seen].join(', ')}`);
  assert.deepEqual(
    midway,
    [...midway].sort((a, b) => a - b),
    'the percentage only rises',
  );
  // The installer is handed to the system's opener; the program keeps running.
  await program.waitFor(
    () =>
      program
        .openedAddresses()
        .some((a) => a.endsWith('/quorvane-updates/Quorvane_1.3.0_amd64.sh')),
    { what: 'the installer to be opened' },
  );
  await photograph(
    program,
    'update-banner-complete',
    async () => (await bannerState()) === 'complete',
  );

  // The downloading state is too short to photograph as it runs, so it is set by hand.
  await program.run(
    `const store = window.__QUORVANE_TEST__.updateStore;
     store.downloadComplete = false;
     store.isDownloading = true;
     store.downloadPercent = 42;`,
  );
  await photograph(
    program,
    'update-banner-downloading',
    async () => (await bannerState()) === 'downloading',
  );
  await program.run(
    `const store = window.__QUORVANE_TEST__.updateStore;
     store.isDownloading = false;
     store.downloadComplete = true;`,
  );
  await clickText(program, '[data-testid="update-banner-close"]');
  await program.waitFor(async () => !(await shown(program, banner)), {
    what: 'the banner to close',
  });
});

test('Skip hides the offer and stores the version', async () => {
  await start('skip', { settings: ONBOARDED });
  await waitForState('offer');
  await clickText(program, `${banner} button`, 'Skip');
  await program.waitFor(async () => !(await shown(program, banner)), {
    what: 'the banner to go',
  });
  await program.waitFor(() => readSettings(program)?.skippedVersion === '1.3.0', {
    what: 'skippedVersion "1.3.0" in the settings file',
  });
  assert.ok(readSettings(program).lastUpdateCheck > 0);
});

test('the architecture banner on an ARM machine; its dismissal outlives a restart', async () => {
  const env = { PROCESSOR_IDENTIFIER: 'ARMv8 (64-bit) Family 8 Model 1 Revision 201, Qualcomm' };
  const settings = { ...ONBOARDED, autoCheckUpdates: false };
  const archBanner = '[data-testid="arch-banner"]';
  const dataHome = await start('arch', { settings, env });
  await program.waitFor(() => shown(program, archBanner), { what: 'the architecture banner' });
  assert.match(
    await program.run(`return document.querySelector('${archBanner}').innerText;`),
    /running the x86_64 version on arm64 hardware/,
  );
  await photograph(program, 'arch-banner', () => shown(program, archBanner));
  // The longest labels: German, French and Ukrainian.
  const long = [
    ['light', 'de'],
    ['light', 'fr'],
    ['light', 'uk'],
    ['dark', 'de'],
  ];
  await photograph(program, 'arch-banner', () => shown(program, archBanner), long);
  for (const language of LANGUAGES) {
    await program.setLook('light', language);
    const fit = await program.inPage(
      `await t.i18n.ready();
       await frame();
       return [...document.querySelectorAll(arguments[0] + ' button')].map((b) => {
         const range = document.createRange();
         range.selectNodeContents(b);
         const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
         const box = b.getBoundingClientRect();
         const row = b.parentElement.getBoundingClientRect();
         return { label: b.textContent.trim(), lines: lines.size,
                  cut: b.scrollWidth > b.clientWidth || box.right > row.right + 0.5,
                  top: box.top, fullWidth: Math.abs(box.width - row.width) < 1 };
       });`,
      [archBanner],
    );
    assert.equal(fit.length, 2, `${language}: two buttons`);
    for (const { label, lines, cut } of fit) {
      assert.equal(lines, 1, `${language}: "${label}" stands on one line`);
      assert.equal(cut, false, `${language}: "${label}" is whole`);
    }
    // Side by side, or the download button across the whole row above Dismiss.
    assert.ok(
      fit[0].top === fit[1].top || (fit[0].fullWidth && fit[1].top > fit[0].top),
      `${language}: the buttons share a row or stand one above the other`,
    );
  }
  await program.setLook('light', 'en');

  await clickText(program, `${archBanner} button`, 'Download Native Version');
  const native = `http://127.0.0.1:${distPort}/quorvane/releases/Quorvane_1.3.0_arm64.sh`;
  await program.waitFor(() => program.openedAddresses().includes(native), {
    what: 'the native build to open',
  });
  assert.ok(await shown(program, archBanner), 'the banner stays after the download');

  const before = Date.now();
  await clickText(program, `${archBanner} button`, 'Dismiss');
  await program.waitFor(async () => !(await shown(program, archBanner)), {
    what: 'the banner to go',
  });
  const stored = await program.run("return localStorage.getItem('archMismatchDismissedAt');");
  assert.ok(Number(stored) >= before, `the dismissal time, got ${stored}`);
  await program.waitFor(() => inWebStorage(dataHome, stored), {
    what: "the dismissal in the web view's storage",
  });

  // A restart within seven days: the entry is read back and no banner comes.
  await start('arch', { env });
  assert.equal(
    await program.run("return localStorage.getItem('archMismatchDismissedAt');"),
    stored,
  );
  // The check's calls would have brought the banner.
  await program.waitForAnswers();
  assert.equal(await shown(program, archBanner), false);

  // An entry that is no number does not snooze the check.
  await program.run("localStorage.setItem('archMismatchDismissedAt', 'soon');");
  await program.waitFor(() => inWebStorage(dataHome, 'soon'), {
    what: "the entry in the web view's storage",
  });
  await start('arch', { env });
  assert.equal(
    await program.run("return localStorage.getItem('archMismatchDismissedAt');"),
    'soon',
  );
  await program.waitFor(() => shown(program, archBanner), {
    what: 'the banner despite an entry that is no number',
  });

  // The web view keeps its data inside the application data folder only.
  assert.deepEqual(fs.readdirSync(dataHome), [identifier]);
  assert.ok(fs.existsSync(path.join(dataHome, identifier, 'webview', 'data')));
});

test('the update banner and the architecture banner stand apart, their fills opaque', async () => {
  const env = { PROCESSOR_IDENTIFIER: 'ARMv8 (64-bit) Family 8 Model 1 Revision 201, Qualcomm' };
  await start('both', { settings: { ...ONBOARDED, autoCheckUpdates: false }, env });
  const archBanner = '[data-testid="arch-banner"]';
  await program.waitFor(() => shown(program, archBanner), { what: 'the architecture banner' });
  // The offer as the update check leaves it.
  await program.run(
    `window.__QUORVANE_TEST__.updateStore.updateInfo = {
       updateAvailable: true, currentVersion: '1.2.1', latestVersion: '1.3.0',
       downloadUrl: '', releaseNotes: '', releaseDate: '' };`,
  );
  await waitForState('offer');
  const looks = [
    ['dark', 'de'],
    ['light', 'de'],
    ['dark', 'ja'],
    ['light', 'ja'],
  ];
  for (const [appearance, language] of looks) {
    await program.setLook(appearance, language);
    const layout = await program.inPage(
      `await frame();
       const box = (css) => document.querySelector(css).getBoundingClientRect();
       const [update, arch] = [box(arguments[0]), box(arguments[1])];
       const fill = (css) => getComputedStyle(document.querySelector(css)).backgroundColor;
       return { apart: update.bottom <= arch.top || arch.bottom <= update.top,
                fills: [fill(arguments[0]), fill(arguments[1])] };`,
      [banner, archBanner],
    );
    assert.ok(layout.apart, `${appearance} ${language}: the banners do not overlap`);
    // Nothing blurs behind them here, so nothing may show through.
    for (const fill of layout.fills)
      assert.doesNotMatch(fill, /rgba|\/ 0\.|, 0\.\d+\)$/, `${appearance} ${language}: ${fill}`);
  }
  await photograph(program, 'banners-stacked', () => shown(program, archBanner), looks);
});

test('a release server that redirects the installer to another port: nothing is opened', async () => {
  // A stand-in takes the distribution address from the mirror; its installer answer points
  // at a script on another port.
  await program?.close();
  program = null;
  await mirror.stop();
  mirror = null;
  const evilRequests = [];
  const evil = http.createServer((req, res) => {
    evilRequests.push(req.url);
    res.writeHead(200, { 'Content-Type': 'text/x-sh' });
    res.end('#!/bin/sh\necho owned\n');
  });
  const evilPort = await freePort();
  await listenWhenFree(evil, evilPort, '127.0.0.1', 10_000);
  const installer = 'Quorvane_1.3.0_amd64.sh';
  const standIn = http.createServer((req, res) => {
    if (req.url === '/quorvane/releases/latest.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(
        JSON.stringify({ version: '1.3.0', date: '2026-01-01', files: { 'linux-x64': installer } }),
      );
    } else if (req.url === `/quorvane/releases/${installer}`) {
      res.writeHead(302, { Location: `http://127.0.0.1:${evilPort}/evil.sh` });
      res.end();
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await listenWhenFree(standIn, distPort, '127.0.0.1', 300_000);
  try {
    await start('redirect', { settings: ONBOARDED });
    await waitForState('offer');
    await clickText(program, `${banner} button`, 'Download');
    await waitForState('failed');
    assert.match(
      await program.run(`return document.querySelector('${banner}').innerText;`),
      /Download failed/,
    );
    assert.deepEqual(evilRequests, [], 'the other port was never asked');
    assert.deepEqual(program.openedAddresses(), [], 'nothing was opened');
  } finally {
    await program?.close();
    program = null;
    for (const server of [standIn, evil]) {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    }
  }
});
