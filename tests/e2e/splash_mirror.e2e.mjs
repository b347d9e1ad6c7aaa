// The first start against the local distribution mirror: the splash page shows the checklist
// with download progress and hands over to the main window; the second start shows only the
// loader. Runs once tools/dist-mirror is built.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launch, mirrorBinary, startMirror } from './lib/quorvane.mjs';
import { sampleSplash } from './lib/splash.mjs';
import { mainWindowShown } from './lib/x11.mjs';

const skip = mirrorBinary ? false : 'the distribution mirror is not built';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-splash-mirror-'));
const dataHome = path.join(work, 'data');
let mirror;
let program;

before(async () => {
  if (!skip) mirror = await startMirror({ dataDir: path.join(work, 'mirror') });
});

after(async () => {
  try {
    await program?.close();
  } finally {
    await mirror?.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

/** The splash page's states, sampled until its window closes. */
async function watchSplash(onState) {
  await program.use('splashscreen');
  return sampleSplash(program, onState);
}

test(
  'a first start downloads the engine with the checklist, then shows the main window',
  { skip },
  async () => {
    program = await launch({ dataHome });
    let shot = false;
    const seen = await watchSplash(async (state) => {
      if (state.checklist && !shot) {
        shot = true;
        await program.screenshot('splash-mirror-checklist').catch(() => {});
      }
    });
    const failed = seen.find((s) => s.error);
    assert.equal(failed, undefined, failed?.message);
    const withChecklist = seen.filter((s) => s.checklist);
    assert.ok(withChecklist.length > 0, 'the checklist was shown');
    assert.ok(
      withChecklist.some((s) => /^\d+ MB \/ \d+ MB$/.test(s.detail)),
      JSON.stringify(withChecklist),
    );
    await program.waitFor(() => mainWindowShown(program.display), {
      what: 'the main window to be shown',
    });
    assert.deepEqual(fs.readdirSync(path.join(program.appData, 'ffmpeg')).sort(), [
      'ffmpeg',
      'ffprobe',
    ]);
  },
);

test('a second start shows only the loader and hands over', { skip }, async () => {
  await program.close();
  program = await launch({ dataHome });
  const seen = await watchSplash();
  assert.ok(
    seen.every((s) => s.loader && !s.checklist && !s.error),
    JSON.stringify(seen),
  );
  await program.waitFor(() => mainWindowShown(program.display), {
    what: 'the main window to be shown',
  });
});
