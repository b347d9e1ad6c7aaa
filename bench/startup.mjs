// Start-up figures of the real program, started as a user starts it (no WebDriver), beside a
// bare GTK + WebKitGTK window in the same run: process start → splash window viewable,
// → main window viewable, and the PSS of every process once the main window shows (the bare
// window: once it shows). Runs alternate between the two. Prints figures; asserts nothing.
//
//   QUORVANE_BINARY=build/src/quorvane node bench/startup.mjs [runs]
//
// QUORVANE_BENCH_ENV="NAME=value ..." adds variables to the program's and the bare window's
// environment (for example WEBKIT_DISABLE_COMPOSITING_MODE=1 to compare policies).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { startDisplay } from '../tests/e2e/lib/quorvane.mjs';
import { median, memoryKiB, processTree, stopGroup } from './lib/processes.mjs';
import { freshUser } from './lib/user.mjs';
import { nowMs, watchMaps } from './lib/windows.mjs';

const runs = Number(process.argv[2] ?? 7);
const binary = process.env.QUORVANE_BINARY;
if (!binary) throw new Error('QUORVANE_BINARY is not set');
const benchDir = process.env.QUORVANE_BENCH_DIR ?? path.join(path.dirname(binary), '../bench');
const mapWatch = path.join(benchDir, 'bench_map_watch');
const bareWindow = path.join(benchDir, 'bench_bare_window');
const extraEnv = Object.fromEntries(
  (process.env.QUORVANE_BENCH_ENV ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)]),
);
// Memory is read this long after the window shows, once the page's own start-up has settled.
const settleMs = 1000;
const timeoutMs = 30_000;

/**
 * PSS in KiB per process name (summed over same-named processes) and in total, and the total
 * USS. PSS shares library pages among every process that maps them, other programs' web
 * processes on the machine too; USS does not depend on them.
 */
function memoryOf(pid) {
  const byName = {};
  let total = 0;
  let uss = 0;
  for (const { pid: p, name } of processTree(pid)) {
    const kib = memoryKiB(p);
    byName[name] = (byName[name] ?? 0) + kib.pss;
    total += kib.pss;
    uss += kib.uss;
  }
  return { total, uss, byName };
}

function start(program, args, env) {
  return spawn(program, args, { stdio: 'ignore', detached: true, env });
}

async function runProgram(display, watch) {
  const { work, env } = freshUser('quorvane-bench-');
  watch.clear();
  const started = nowMs();
  const child = start(binary, [], {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    ...env,
    ...extraEnv,
  });
  try {
    const splash = (await watch.next('300x340', started)).at - started;
    const main = (await watch.next('900x710', started)).at - started;
    await sleep(settleMs);
    return { splash, main, memory: memoryOf(child.pid) };
  } finally {
    await stopGroup(child, 5000); // with its web and network processes
    fs.rmSync(work, { recursive: true, force: true });
  }
}

async function runBare(display, watch) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-bench-bare-'));
  watch.clear();
  const started = nowMs();
  const child = start(bareWindow, [], {
    ...process.env,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    XDG_DATA_HOME: path.join(work, 'data'),
    XDG_CONFIG_HOME: path.join(work, 'config'),
    XDG_CACHE_HOME: path.join(work, 'cache'),
    ...extraEnv,
  });
  try {
    const shown = (await watch.next('300x340', started)).at - started;
    await sleep(settleMs);
    return { shown, memory: memoryOf(child.pid) };
  } finally {
    await stopGroup(child, 5000); // with its web and network processes
    fs.rmSync(work, { recursive: true, force: true });
  }
}

const ms = (values) => `${median(values).toFixed(0).padStart(6)} ms`;
const mib = (kib) => `${(kib / 1024).toFixed(1).padStart(6)} MiB`;

const display = await startDisplay();
const watch = await watchMaps(mapWatch, display.display, timeoutMs);
const program = [];
const bare = [];
try {
  for (let i = 0; i < runs; i++) {
    // Alternating which goes first spreads the machine's changing load over both.
    if (i % 2 === 0) {
      program.push(await runProgram(display.display, watch));
      bare.push(await runBare(display.display, watch));
    } else {
      bare.push(await runBare(display.display, watch));
      program.push(await runProgram(display.display, watch));
    }
  }
} finally {
  watch.child.kill('SIGTERM');
  display.process.kill('SIGTERM');
}

const ratios = program.map((p, i) => p.splash / bare[i].shown);
console.log(`runs: ${runs}, alternating; engine preinstalled; load average ${os.loadavg()[0]}`);
if (Object.keys(extraEnv).length) console.log(`extra environment: ${JSON.stringify(extraEnv)}`);
console.log('figure (median)                          Quorvane      bare window');
console.log(
  `start → splash / bare window viewable  ${ms(program.map((p) => p.splash))}  ${ms(bare.map((b) => b.shown))}`,
);
console.log(`start → main window viewable           ${ms(program.map((p) => p.main))}`);
console.log(
  `total PSS once shown                   ${mib(median(program.map((p) => p.memory.total)))}  ${mib(median(bare.map((b) => b.memory.total)))}`,
);
console.log(
  `total USS once shown                   ${mib(median(program.map((p) => p.memory.uss)))}  ${mib(median(bare.map((b) => b.memory.uss)))}`,
);
const names = new Set(program.flatMap((p) => Object.keys(p.memory.byName)));
for (const name of bare.flatMap((b) => Object.keys(b.memory.byName))) names.add(name);
for (const name of names) {
  const of = (list) => mib(median(list.map((r) => r.memory.byName[name] ?? 0)));
  console.log(`  PSS ${name.padEnd(33)}  ${of(program)}  ${of(bare)}`);
}
console.log(`splash / bare ratio: median ${median(ratios).toFixed(2)}`);
console.log(`all splash ms: ${program.map((p) => p.splash.toFixed(0)).join(' ')}`);
console.log(`all bare ms:   ${bare.map((b) => b.shown.toFixed(0)).join(' ')}`);
console.log(`all main ms:   ${program.map((p) => p.main.toFixed(0)).join(' ')}`);
