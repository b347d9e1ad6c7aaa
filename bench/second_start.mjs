// A second `scripts/run` with nothing changed, as a user types it: the command → the mirror's
// ready line (the scripts' own work before the program starts) → the splash window viewable,
// beside the steps the scripts take, each timed on its own. One run first builds what is
// missing (from a fresh clone: the first start); the figures are of the runs after it.
// Prints figures; asserts nothing.
//
//   node bench/second_start.mjs [runs]
//
// Runs the checkout it lives in, with its build folder `build` and the mirror port configured
// there, under an Xvfb display of its own and a fresh data folder with the engine in place.
// QUORVANE_BENCH_DIR names the folder of bench_map_watch when this build has none yet.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { startDisplay } from '../tests/e2e/lib/quorvane.mjs';
import { median, stopGroup } from './lib/processes.mjs';
import { freshUser } from './lib/user.mjs';
import { nowMs, watchMaps } from './lib/windows.mjs';

const runs = Number(process.argv[2] ?? 5);
const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
// Another build's, for a fresh clone whose first run builds no benchmarks.
const benchDir = process.env.QUORVANE_BENCH_DIR ?? path.join(top, 'build/bench');
const mapWatch = path.join(benchDir, 'bench_map_watch');
// A first run may build the program and pack the engine archive.
const firstRunMs = 1_800_000;
const timeoutMs = 120_000;

/** Runs one step of the scripts by itself; answers how long it took. */
function timeStep(command, args) {
  const started = nowMs();
  const result = spawnSync(command, args, { cwd: top, stdio: ['ignore', 'ignore', 'inherit'] });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed`);
  return nowMs() - started;
}

async function runScript(display, watch, limitMs) {
  const { work, env } = freshUser('quorvane-bench-run-');
  watch.clear();
  const started = nowMs();
  const child = spawn(path.join(top, 'scripts/run'), [], {
    cwd: top,
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, DISPLAY: display, GDK_BACKEND: 'x11', ...env },
  });
  let output = '';
  let ready = null;
  child.stdout.on('data', (chunk) => {
    output += chunk.toString();
    if (ready === null && /^dist-mirror: serving/m.test(output)) ready = nowMs() - started;
  });
  child.stderr.on('data', (chunk) => (output += chunk.toString()));
  try {
    const splash = await Promise.race([
      watch.next('300x340', started).then((e) => e.at - started),
      new Promise((resolve, reject) =>
        child.once('exit', () => reject(new Error(`scripts/run ended:\n${output}`))),
      ),
      // Unreferenced, so the bench ends once it is done.
      sleep(limitMs, undefined, { ref: false }).then(() => {
        throw new Error(`scripts/run showed no splash within ${limitMs} ms:\n${output}`);
      }),
    ]);
    return { ready, splash };
  } finally {
    await stopGroup(child, 10_000); // with the mirror, the program and its web processes
    fs.rmSync(work, { recursive: true, force: true });
  }
}

const figure = (values) =>
  `${median(values).toFixed(0).padStart(6)} ms  (${values.map((v) => v.toFixed(0)).join(' ')})`;

const display = await startDisplay();
const watch = await watchMaps(mapWatch, display.display, firstRunMs);
let first;
const whole = [];
const steps = { bootstrap: [], configure: [], build: [] };
try {
  first = await runScript(display.display, watch, firstRunMs);
  for (let i = 0; i < runs; i++) {
    whole.push(await runScript(display.display, watch, timeoutMs));
    steps.bootstrap.push(timeStep('scripts/bootstrap', []));
    steps.configure.push(timeStep('scripts/configure', []));
    steps.build.push(
      timeStep('cmake', ['--build', 'build', '--target', 'quorvane', 'dist-mirror']),
    );
  }
} finally {
  watch.child.kill('SIGTERM');
  display.process.kill('SIGTERM');
}

console.log(`runs: ${runs} after a first one; load average ${os.loadavg()[0]}`);
console.log(
  `the first run: mirror ready ${(first.ready / 1000).toFixed(1)} s, splash ${(first.splash / 1000).toFixed(1)} s`,
);
console.log('figure                                   median     (all)');
console.log(`command → mirror ready (scripts done)  ${figure(whole.map((w) => w.ready))}`);
console.log(`command → splash viewable              ${figure(whole.map((w) => w.splash))}`);
console.log(`  scripts/bootstrap alone              ${figure(steps.bootstrap)}`);
console.log(`  scripts/configure alone              ${figure(steps.configure)}`);
console.log(`  the build's check alone              ${figure(steps.build)}`);
