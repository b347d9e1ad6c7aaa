// A photo tour of every screen, overlay and banner in the languages whose labels run longest
// (de, ru, fr, pt), in Japanese, and for the watermark positions in es and it, in light and
// dark, so a clipped or badly wrapped label is seen in build/artifacts/languages-*; the other
// languages are measured only, and every wrapped or cut-off button label is listed in
// languages-cramped.txt. The page is put into each state through its stores; only the
// language and appearance choices go through the Settings overlay, as a user makes them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';

import { artifactsDir, identifier, launch } from './lib/quorvane.mjs';

const LONGEST = ['de', 'ru', 'fr', 'pt', 'ja'];
// Only measured, not photographed, to keep the tour short.
const OTHERS = ['es', 'it', 'uk', 'zh'];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-languages-'));
let program;
let media;

function ffmpeg(...args) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', ...args]);
}

before(async () => {
  // No Welcome and no update check, so each state is only what the tour sets.
  const dataHome = path.join(work, 'data');
  const appData = path.join(dataHome, identifier);
  fs.mkdirSync(appData, { recursive: true });
  fs.writeFileSync(
    path.join(appData, 'settings.json'),
    JSON.stringify({ onboardingCompleted: true, autoCheckUpdates: false, locale: 'en' }),
  );
  const dir = path.join(work, 'videos');
  fs.mkdirSync(dir);
  const clip = (name) => {
    const file = path.join(dir, name);
    // prettier-ignore
    ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=480x270:rate=25:duration=2',
      '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
      '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-shortest', file);
    return file;
  };
  const logo = path.join(dir, 'logo.png');
  ffmpeg('-f', 'lavfi', '-i', 'color=c=orange:size=64x32', '-frames:v', '1', logo);
  media = {
    dir,
    single: clip('a rather long holiday film name.mp4'),
    several: [clip('one.mp4'), clip('two.mov'), clip('three.mkv')],
    logo,
  };
  program = await launch({ dataHome, engine: 'preinstalled' });
  await program.waitForHandOver();
});

after(async () => {
  try {
    // A list to read beside the pictures; labels may wrap on purpose, so nothing fails on it.
    fs.mkdirSync(artifactsDir, { recursive: true });
    fs.writeFileSync(path.join(artifactsDir, 'languages-cramped.txt'), cramped.join('\n') + '\n');
    await program?.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

/** Chooses `value` in one of the Settings overlay's selects, then leaves it as it was. */
async function choose(testId, value) {
  const outcome = await program.inPage(
    `const [testId, value] = arguments;
     const wasOpen = t.screenStore.settingsShown;
     t.screenStore.settingsShown = true;
     let select = null;
     for (let i = 0; i < 100 && !select; i++) {
       await frame();
       select = document.querySelector('[data-testid="' + testId + '"]');
     }
     if (!select) return 'no ' + testId;
     select.value = value;
     select.dispatchEvent(new Event('change', { bubbles: true }));
     t.screenStore.settingsShown = wasOpen;
     await frame();
     await frame();
     return 'ok';`,
    [testId, value],
  );
  assert.equal(outcome, 'ok', `choosing ${value} in ${testId}`);
}

// Buttons, tabs and menu entries whose label runs onto a second line or is cut off.
const CRAMPED = `
  const found = [];
  for (const el of document.querySelectorAll('button, [role="menuitem"], [role="tab"]')) {
    const text = el.textContent.trim();
    if (!text || el.getClientRects().length === 0) continue;
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    let wrapped = null;
    for (let node = walker.nextNode(); node && !wrapped; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const tops = [...range.getClientRects()].map((r) => r.top);
      if (tops.length > 1 && Math.max(...tops) - Math.min(...tops) > 4) wrapped = node;
    }
    if (wrapped) found.push('wraps: ' + wrapped.textContent.trim());
    else if (el.scrollWidth > el.clientWidth + 1) found.push('cut off: ' + text);
  }
  return found;`;
const cramped = [];

// The selects whose chosen option is wider than the room beside the drawn arrow.
const CUT_SELECTS = `
  return [...document.querySelectorAll('select')].flatMap((select) => {
    const style = getComputedStyle(select);
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;white-space:pre;font:' + style.font;
    probe.textContent = select.selectedOptions[0]?.text ?? '';
    document.body.append(probe);
    const need = probe.getBoundingClientRect().width;
    probe.remove();
    const room =
      select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return need > room + 0.5 ? [probe.textContent] : [];
  });`;

/** Photographs the page as it stands in each of `languages`, noting cramped labels. */
async function tour(name, languages = LONGEST) {
  for (const language of [...languages, ...OTHERS.filter((l) => !languages.includes(l))]) {
    await choose('language-select', language);
    if (languages.includes(language)) await program.screenshot(`languages-${name}-${language}`);
    for (const line of await program.run(CRAMPED)) cramped.push(`${name} ${language}: ${line}`);
  }
}

async function set(body, args) {
  const outcome = await program.inPage(`${body}; await frame(); await frame(); return 'ok';`, args);
  assert.equal(outcome, 'ok', body);
}

test('the drop zone, the overlays and the context menu', async () => {
  await choose('appearance-select', 'light');
  await tour('drop-zone');
  await set('t.screenStore.welcomeShown = true');
  await tour('welcome');
  await set('t.screenStore.welcomeShown = false; t.screenStore.settingsShown = true');
  await tour('settings');
  // Every chosen option shows whole, with "System", the longest appearance, chosen.
  await choose('appearance-select', 'system');
  for (const language of [...LONGEST, ...OTHERS]) {
    await choose('language-select', language);
    assert.deepEqual(await program.run(CUT_SELECTS), [], `${language}: the settings selects`);
  }
  await choose('appearance-select', 'light');
  await set('t.screenStore.settingsShown = false; t.screenStore.aboutShown = true');
  await tour('about');
  await set('t.screenStore.aboutShown = false');
  for (const language of [...LONGEST, ...OTHERS]) {
    // The language choice closes the menu, so it opens again for each picture.
    await choose('language-select', language);
    await set(
      `document.body.dispatchEvent(new MouseEvent('contextmenu',
         { bubbles: true, cancelable: true, clientX: 240, clientY: 180 }))`,
    );
    await program.screenshot(`languages-context-menu-${language}`);
    for (const line of await program.run(CRAMPED))
      cramped.push(`context-menu ${language}: ${line}`);
    await set(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))`);
  }
});

test('the update banner in each of its states', async () => {
  await choose('appearance-select', 'dark');
  const info = {
    updateAvailable: true,
    currentVersion: '1.2.0',
    latestVersion: '1.3.0',
    downloadUrl: 'http://127.0.0.1:1/installer',
    releaseNotes: '',
    releaseDate: '2026-12-01',
  };
  await set('t.updateStore.updateInfo = arguments[0]', [info]);
  await tour('update-offer');
  await set('t.updateStore.isDownloading = true; t.updateStore.downloadPercent = 37');
  await tour('update-downloading');
  await set('t.updateStore.isDownloading = false; t.updateStore.downloadError = "Network down."');
  await tour('update-failed');
  await set('t.updateStore.downloadError = null; t.updateStore.downloadComplete = true');
  await tour('update-complete');
  await set('t.updateStore.updateInfo = null; t.updateStore.downloadComplete = false');
});

test('the workspace with its four tabs, and a toast', async () => {
  await choose('appearance-select', 'light');
  await set('await t.screenStore.loadSingleFile(arguments[0])', [media.single]);
  await tour('workspace-compress');
  const chip = (name) =>
    set(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]).click()`,
      [name],
    );
  // The video-GIF preset swaps the audio switch for its longer label.
  await chip('Video-GIF');
  await tour('workspace-video-gif');
  await chip('Web');
  const tabs = ['trim', 'crop', 'watermark'];
  for (const [index, tab] of tabs.entries()) {
    await set(`document.querySelectorAll('[role="tab"]')[${index + 1}].click()`);
    if (tab === 'trim') {
      await program.waitFor(
        () =>
          program.run(`const e = window.__QUORVANE_TEST__.editorStore;
            return !e.isLoadingThumbnails && e.thumbnails.length > 0;`),
        { what: 'the trim thumbnails' },
      );
    }
    if (tab === 'watermark') {
      await set('await t.editorStore.setWatermark(arguments[0])', [media.logo]);
      await tour(tab, [...LONGEST, 'es', 'it']);
    } else {
      await tour(`workspace-${tab}`);
    }
  }
  await choose('appearance-select', 'dark');
  await tour('watermark-dark', ['es', 'it', 'de']);
  // A toast keeps the language it was raised in, so each language raises its own.
  for (const language of ['de', 'ru', 'ja']) {
    await choose('language-select', language);
    await set(
      `await t.editorStore.setWatermark(arguments[0]);
       await frame();
       document.querySelector('[data-testid="watermark-editor"] button').click();`,
      [media.logo],
    );
    await sleep(500); // past the slide-in
    await program.screenshot(`languages-toast-${language}`);
    await set('t.toastStore.clear()');
  }
  await choose('appearance-select', 'light');
});

test('progress, cancel confirmation, result and the error panel', async () => {
  const progress = { percent: 42, currentTime: 3.2, fps: 118, speed: 4.7, estimatedSize: 1834567 };
  await set(
    `t.screenStore.screen = 'compressing';
     t.compressionStore.isCompressing = true;
     t.compressionStore.progress = arguments[0];`,
    [progress],
  );
  await tour('progress');
  for (const language of LONGEST) {
    await choose('language-select', language);
    // The confirmation lasts a few seconds; a second click would cancel, so arm it only when off.
    await set(
      `const b = document.querySelector('.progress-cancel');
       if (b.dataset.confirming !== 'true') b.click();`,
    );
    // Past the button's colour transition.
    await sleep(300);
    await program.screenshot(`languages-progress-confirm-${language}`);
  }
  const poster = path.join(media.dir, 'poster.jpg');
  ffmpeg('-i', media.single, '-frames:v', '1', poster);
  await set(
    `t.compressionStore.isCompressing = false;
     t.compressionStore.progress = null;
     t.compressionStore.result = arguments[0];
     t.screenStore.screen = 'done';`,
    [
      {
        outputPath: path.join(media.dir, 'a rather long holiday film name-squeezed.mp4'),
        posterPath: poster,
        outputSize: 412_345,
        inputSize: 2_345_678,
        duration: 2,
      },
    ],
  );
  await tour('result');
  await set(
    `t.screenStore.errorMessage = 'Failed to load video: the file holds no video stream.';
     t.screenStore.screen = 'error';`,
  );
  await tour('error');
  await set('t.screenStore.goHome()');
});

test('the bulk list, its progress and its summary', async () => {
  await set('await t.screenStore.loadBulkFiles(arguments[0])', [media.several]);
  const ready = await program.waitFor(
    () =>
      program.run(
        `return window.__QUORVANE_TEST__.bulkStore.files.every((f) => f.status === 'waiting');`,
      ),
    { what: 'the three bulk files probed' },
  );
  assert.ok(ready);
  await set(`t.bulkStore.outputFolder = arguments[0]`, [path.join(media.dir, 'squeezed')]);
  await tour('bulk-list');
  await set(
    `const files = t.bulkStore.files;
     t.bulkStore.files = files.map((f, i) => ({ ...f,
       status: ['done', 'compressing', 'waiting'][i], progress: [100, 56, 0][i],
       result: i === 0 ? { outputPath: '/tmp/one.mp4', posterPath: '', outputSize: 120000,
                           inputSize: 480000, duration: 2 } : null }));
     t.bulkStore.isCompressing = true;
     t.bulkStore.currentIndex = 1;
     t.screenStore.screen = 'bulk-compressing';`,
  );
  await tour('bulk-progress');
  await set(
    `const files = t.bulkStore.files;
     t.bulkStore.files = files.map((f, i) => ({ ...f,
       status: i === 2 ? 'error' : 'done', progress: 100,
       error: i === 2 ? 'FFmpeg failed: the stream ended early.' : null,
       result: i === 2 ? null : { outputPath: '/tmp/' + f.fileName, posterPath: '',
                                  outputSize: 120000, inputSize: 480000, duration: 2 } }));
     t.bulkStore.isCompressing = false;
     t.bulkStore.currentIndex = -1;
     t.screenStore.screen = 'bulk-done';`,
  );
  await tour('bulk-summary');
  await choose('appearance-select', 'dark');
  await tour('bulk-summary-dark', ['de', 'ja']);
});
