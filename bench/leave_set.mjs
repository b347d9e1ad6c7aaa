// The next file's facts after leaving a bulk set whose probes still run, against the same file
// opened alone, in the real program under Xvfb: in alternating rounds, a set of N clips is
// dropped, left with "Remove All" once its list shows, and a 12 s 1080p clip dropped on the
// drop zone; or that clip is dropped with nothing else going on. Prints the time from the drop
// to the facts on the page, the medians and their ratio, and how long the left set's FFprobe
// runs went on. Busy loops at normal priority (one per processor by default) keep the machine
// busy, as where the set's probes took seconds each. Prints figures; asserts nothing.
//
//   QUORVANE_BINARY=build/src/quorvane QUORVANE_DROP_SOURCE=build/tests/e2e/drop_source \
//     node bench/leave_set.mjs [rounds] [clips] [busy loops per processor]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { ffmpeg } from '../tests/e2e/lib/clips.mjs';
import { click } from '../tests/e2e/lib/input.mjs';
import { descendantsOf } from '../tests/e2e/lib/processes.mjs';
import { launch, startDisplay } from '../tests/e2e/lib/quorvane.mjs';
import { windowCentre } from '../tests/e2e/lib/x11.mjs';
import { bulkClips } from './lib/clips.mjs';

const rounds = Number(process.argv[2] ?? 5);
const count = Number(process.argv[3] ?? 200);
const busyPerProcessor = Number(process.argv[4] ?? 1);
const source = process.env.QUORVANE_DROP_SOURCE;
if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
// Upper bounds, never measures: a busy machine may take minutes.
const WAIT = { timeout: 10 * 60_000, interval: 10 };

/** Drops `files` on the window; answers once the drag has ended. */
async function drop(program, files) {
  const [x, y] = windowCentre(program.display, 'Quorvane', 900);
  const child = spawn(source, ['drop', String(x), String(y), ...files], {
    stdio: 'ignore',
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
  });
  const [code] = await once(child, 'exit');
  if (code !== 0) throw new Error(`the drop source ended with ${code}`);
}

const dropZone = (program) =>
  program.waitFor(
    () =>
      program.run(
        `return !!document.querySelector('[aria-label="Drop your videos here"], main button');`,
      ),
    { ...WAIT, what: 'the drop zone' },
  );

/** Milliseconds from `since` until the page has the facts of `file`. */
async function factsShown(program, file, since) {
  await program.waitFor(
    () =>
      program.run(
        `return window.__QUORVANE_TEST__.probeStore.videoMeta?.filePath === arguments[0];`,
        [file],
      ),
    { ...WAIT, what: `the facts of ${path.basename(file)}` },
  );
  return Date.now() - since;
}

const tools = (pid) =>
  descendantsOf(pid).filter(({ name }) => ['ffprobe', 'ffmpeg'].includes(name));

/** Back to the drop zone with no tool running, so that every round starts the same. */
async function quiet(program, pid) {
  await program.run('window.__QUORVANE_TEST__.screenStore.goHome();');
  await dropZone(program);
  await program.waitFor(() => tools(pid).length === 0, { ...WAIT, what: 'no tool running' });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-leave-set-'));
const next = path.join(work, 'next.mp4');
// prettier-ignore
ffmpeg([
  '-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=25:duration=12',
  '-c:v', 'libx264', '-preset', 'ultrafast', next,
]);
const set = await bulkClips(count);
const loops = Array.from({ length: busyPerProcessor * os.availableParallelism() }, () =>
  spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' }),
);
const display = await startDisplay();
const alone = [];
const afterSet = [];
const setRan = [];
try {
  const program = await launch({ engine: 'preinstalled', onboarded: true, display });
  try {
    await program.waitForHandOver();
    await program.waitForEngine();
    await program.waitFor(() => windowCentre(program.display, 'Quorvane', 900), {
      what: 'the main window',
    });
    const pid = Number(fs.readFileSync(`${program.work}/pid`, 'utf8'));
    for (let round = 0; round < 2 * rounds; round++) {
      await quiet(program, pid);
      if (round % 2 === 0) {
        const dropped = Date.now();
        await drop(program, [next]);
        alone.push(await factsShown(program, next, dropped));
        continue;
      }
      await drop(program, set);
      await program.waitFor(
        () => program.run(`return !!document.querySelector('[data-testid="bulk-remove-all"]');`),
        { ...WAIT, what: 'the list of the set' },
      );
      await click(program.session, '[data-testid="bulk-remove-all"]');
      const left = Date.now();
      await dropZone(program);
      const dropped = Date.now();
      const shown = drop(program, [next]).then(() => factsShown(program, next, dropped));
      // How long the set's probes went on after it was left.
      const ofSet = () =>
        descendantsOf(pid).filter(({ args }) => args.some((arg) => set.includes(arg)));
      while (ofSet().length > 0 && Date.now() - left < WAIT.timeout) await sleep(10);
      setRan.push(Date.now() - left);
      afterSet.push(await shown);
    }
  } finally {
    await program.close();
  }
} finally {
  for (const loop of loops) loop.kill('SIGKILL');
  display.process.kill('SIGTERM');
  fs.rmSync(work, { recursive: true, force: true });
}

const [one, five, fifteen] = os.loadavg().map((l) => l.toFixed(1));
console.log(
  `${rounds} rounds of each, alternating; a set of ${count} clips; ${loops.length} busy loops on ` +
    `${os.availableParallelism()} processors; load average ${one} ${five} ${fifteen}`,
);
console.log(
  `drop to facts, the file alone:           median ${median(alone)} ms, all ${alone.join(' ')}`,
);
console.log(
  `drop to facts, after leaving the set:    median ${median(afterSet)} ms, all ${afterSet.join(' ')}`,
);
console.log(`ratio of the medians: ${(median(afterSet) / median(alone)).toFixed(2)}`);
console.log(`the set's FFprobe runs went on after "Remove All": ${setRan.join(' ')} ms`);
