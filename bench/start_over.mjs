// The next file's poster after "Start over" during the last file's thumbnail strip, against
// the same poster in a freshly started program: the time from the drop (and from the click on
// "Start over") to the poster on screen, in the real program under Xvfb. The last file is 12 s
// of 1080p with one key frame, whose strip takes seconds. Prints figures; asserts nothing.
//
//   QUORVANE_BINARY=build/src/quorvane QUORVANE_DROP_SOURCE=build/tests/e2e/drop_source \
//     node bench/start_over.mjs [runs]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { boxOf, click } from '../tests/e2e/lib/input.mjs';
import { stripRuns } from '../tests/e2e/lib/processes.mjs';
import { launch, startDisplay } from '../tests/e2e/lib/quorvane.mjs';
import { windowCentre } from '../tests/e2e/lib/x11.mjs';

const runs = Number(process.argv[2] ?? 5);
const source = process.env.QUORVANE_DROP_SOURCE;
if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-start-over-'));
const next = path.join(work, 'next.mp4');
const long = path.join(work, 'long.mp4');
// prettier-ignore
execFileSync('ffmpeg', [
  '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=25:duration=6',
  '-c:v', 'libx264', '-preset', 'ultrafast', next,
]);
// prettier-ignore
execFileSync('ffmpeg', [
  '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=25:duration=12',
  '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '300', long,
]);

const WAIT = { timeout: 180_000, interval: 10 };

function drop(program, file) {
  const [x, y] = windowCentre(program.display, 'Quorvane', 900);
  execFileSync(source, ['drop', String(x), String(y), file], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    timeout: 30_000,
  });
}

/** Milliseconds from `since` until the poster of `file` is on screen. */
async function posterShown(program, file, since) {
  await program.waitFor(
    () =>
      program.run(
        `const name = document.querySelector('[data-testid="file-name"]')?.innerText ?? '';
         const img = document.querySelector('[data-testid="poster-button"] img');
         return name.includes(arguments[0]) && img?.complete && img.naturalWidth > 0;`,
        [path.basename(file)],
      ),
    { ...WAIT, what: `the poster of ${path.basename(file)}` },
  );
  return Date.now() - since;
}

const dropZone = (program) =>
  program.waitFor(
    () => boxOf(program.session, '[aria-label="Drop your videos here"], main button'),
    { ...WAIT, what: 'the drop zone' },
  );

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const display = await startDisplay();
const fresh = [];
const afterDrop = [];
const afterStartOver = [];
try {
  for (let i = 0; i < runs; i++) {
    const program = await launch({ engine: 'preinstalled', onboarded: true, display });
    try {
      await program.waitForHandOver();
      await program.waitFor(() => windowCentre(program.display, 'Quorvane', 900), {
        what: 'the main window',
      });
      const pid = Number(fs.readFileSync(`${program.work}/pid`, 'utf8'));
      await dropZone(program);
      let dropped = Date.now();
      drop(program, next);
      fresh.push(await posterShown(program, next, dropped));

      await click(program.session, '[aria-label="Start over"]');
      await dropZone(program);
      drop(program, long);
      await posterShown(program, long, Date.now());
      await program.waitFor(() => stripRuns(pid, long).length > 0, {
        ...WAIT,
        what: "the long clip's strip",
      });
      const startedOver = Date.now();
      await click(program.session, '[aria-label="Start over"]');
      await dropZone(program);
      dropped = Date.now();
      drop(program, next);
      const shown = await posterShown(program, next, dropped);
      afterDrop.push(shown);
      afterStartOver.push(shown + dropped - startedOver);
      // The next start finds the machine quiet again.
      await sleep(1000);
    } finally {
      await program.close();
    }
  }
} finally {
  display.process.kill('SIGTERM');
  fs.rmSync(work, { recursive: true, force: true });
}

console.log(`runs: ${runs} (each a fresh program through WebKitWebDriver, engine preinstalled)`);
console.log(
  `drop to poster, fresh start:               median ${median(fresh)} ms, all ${fresh.join(' ')}`,
);
console.log(
  `drop to poster, during the last strip:     median ${median(afterDrop)} ms, all ${afterDrop.join(' ')}`,
);
console.log(
  `"Start over" to poster, during the strip:  median ${median(afterStartOver)} ms, all ${afterStartOver.join(' ')}`,
);
console.log(`difference of the drop-to-poster medians: ${median(afterDrop) - median(fresh)} ms`);
