// What the program made, its links and a downloaded installer, on a machine whose opener
// cannot open them: an xdg-open that finds no program (exit status 3), and none at all. The
// real program says so in an error toast or in the update banner, against the local mirror.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { distPort, identifier, launch, startMirror } from './lib/quorvane.mjs';
import { clickText, findByText, photograph, writeSettings } from './lib/overlay_helpers.mjs';
import { mainWindowShown } from './lib/x11.mjs';

let mirror;
let program;

before(async () => {
  mirror = await startMirror({ args: ['--release', '1.3.0'] });
});

after(async () => {
  try {
    await program?.close();
  } finally {
    await mirror?.stop();
  }
});

const OPENERS = [
  {
    name: 'status-3',
    options: { opener: 'stand-in', openerStatus: 3 },
    reason: 'no program is set up to open it (xdg-open exit status 3)',
  },
  {
    name: 'no-opener',
    options: { opener: 'none' },
    reason: 'xdg-open was not found on PATH (it comes with the xdg-utils package)',
  },
];
const LOOKS = [
  ['light', 'en'],
  ['dark', 'en'],
  ['light', 'de'],
  ['dark', 'ja'],
];
const banner = '[data-testid="update-banner"]';
const bannerState = () =>
  program.run(`return document.querySelector('${banner} [data-state]')?.dataset.state ?? null;`);

/** The error toasts on screen, by their text. */
const errorToasts = () =>
  program.run(
    `return [...document.querySelectorAll('[role="alert"][data-toast-type="error"]')]
       .map((toast) => toast.innerText.trim());`,
  );

for (const opener of OPENERS) {
  test(`${opener.name}: Open File and a link say why in a toast`, async () => {
    await program?.close();
    program = await launch({
      engine: 'preinstalled',
      ...opener.options,
      prepare: (appData) =>
        writeSettings(path.dirname(appData), identifier, {
          onboardingCompleted: true,
          autoCheckUpdates: false,
          locale: 'en',
        }),
    });
    await program.use('main');
    await program.waitFor(() => mainWindowShown(program.display), {
      what: 'the main window to be shown',
    });
    const output = path.join(program.work, 'holiday clip-squeezed.mp4');
    fs.writeFileSync(output, 'a finished video');
    await program.inPage(
      `t.compressionStore.result = arguments[0];
       t.screenStore.screen = 'done';
       await frame();
       return true;`,
      [
        {
          outputPath: output,
          posterPath: '',
          outputSize: 16,
          inputSize: 64,
          duration: 1,
        },
      ],
    );
    await program.recordToasts();

    await program.session.click(await findByText(program, '.result-open-file'));
    const fileToast = `Could not open holiday clip-squeezed.mp4: ${opener.reason}`;
    await program.waitFor(
      async () => (await program.toastsShown()).some(([t, m]) => t === 'error' && m === fileToast),
      { what: `the toast "${fileToast}"` },
    );
    await program.waitFor(async () => (await errorToasts()).includes(fileToast), {
      what: 'the toast on screen',
    });
    if (opener.options.opener === 'stand-in')
      assert.deepEqual(program.openedAddresses(), [output], 'the opener was asked');
    await photograph(
      program,
      `opening-toast-${opener.name}`,
      async () => (await errorToasts()).length > 0,
      LOOKS,
    );

    // A link of the About screen, with the mouse.
    await program.session.click(await findByText(program, 'button[aria-label="About"]'));
    await clickText(program, 'button', 'Legal');
    const linkToast = `Could not open quorvane.tindrel.com/legal/: ${opener.reason}`;
    await program.waitFor(
      async () => (await program.toastsShown()).some(([t, m]) => t === 'error' && m === linkToast),
      { what: `the toast "${linkToast}"` },
    );
  });

  test(`${opener.name}: a whole installer that cannot be started is kept and named`, async () => {
    await program?.close();
    program = await launch({ engine: 'preinstalled', onboarded: true, ...opener.options });
    await program.use('main');
    await program.waitFor(() => mainWindowShown(program.display), {
      what: 'the main window to be shown',
    });
    await program.waitFor(async () => (await bannerState()) === 'offer', {
      what: 'the update offer',
    });
    await clickText(program, `${banner} button`, 'Download');
    await program.waitFor(async () => (await bannerState()) === 'not-started', {
      what: 'the banner to say the installer could not be started',
    });
    const text = await program.run(`return document.querySelector('${banner}').innerText;`);
    assert.match(text, /The installer was downloaded, but it could not be started/);
    assert.ok(text.includes(opener.reason), text);
    assert.doesNotMatch(text, /Download failed|Installer is opening|Retry/);

    const kept = await program.run(
      `return document.querySelector('[data-testid="installer-path"]').innerText.trim();`,
    );
    assert.ok(kept.endsWith('/quorvane-updates/Quorvane_1.3.0_amd64.sh'), kept);
    const served = await fetch(
      `http://127.0.0.1:${distPort}/quorvane/releases/Quorvane_1.3.0_amd64.sh`,
    );
    assert.ok(
      fs.readFileSync(kept).equals(Buffer.from(await served.arrayBuffer())),
      'the installer is kept whole',
    );
    const unfinished = fs.readdirSync(path.dirname(kept)).filter((n) => n.includes('.partial-'));
    assert.deepEqual(unfinished, [], 'no unfinished file is left');
    if (opener.options.opener === 'stand-in') assert.deepEqual(program.openedAddresses(), [kept]);
    await photograph(
      program,
      `opening-banner-${opener.name}`,
      async () => (await bannerState()) === 'not-started',
      LOOKS,
    );
  });
}
