// Bulk mode at scale in the real program under Xvfb: N clips dropped on the window at once
// by a real XTest drag, against the same FFprobe runs made by hand at the program's own
// concurrency, in alternating rounds of one run; and how the window answers while the
// probes run: a script round trip through the web view and an XTest click on the page, each
// every 100 ms from the drop until the last row is listed. Prints figures; asserts nothing.
//
//   QUORVANE_BINARY=build/src/quorvane node bench/bulk_drop.mjs [clips] [rounds]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';

import { bulkClips } from './lib/clips.mjs';
import { launch, startDisplay } from '../tests/e2e/lib/quorvane.mjs';
import { topLevelWindows } from '../tests/e2e/lib/x11.mjs';

const count = Number(process.argv[2] ?? 200);
const rounds = Number(process.argv[3] ?? 3);
const binary = process.env.QUORVANE_BINARY;
if (!binary) throw new Error('QUORVANE_BINARY is not set');
const buildDir = path.join(path.dirname(binary), '..');
const benchDir = process.env.QUORVANE_BENCH_DIR ?? path.join(buildDir, 'bench');
const dropSource = process.env.QUORVANE_DROP_SOURCE ?? path.join(buildDir, 'tests/e2e/drop_source');
const clickPulse = path.join(benchDir, 'bench_click_pulse');
// The program's own bound on probes at once: one per processor.
const atOnce = os.cpus().length;
const intervalMs = 100;
const earlyMs = 1500;
// Upper bounds, never measures: a busy machine may take minutes for 200 probes.
const limitMs = 10 * 60_000;

const nowMs = () => Date.now();
const PROBE_ARGS = ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams'];

/** Every file through FFprobe with the program's arguments, `atOnce` at a time. */
async function bareProbes(files) {
  const queue = [...files];
  const started = nowMs();
  const worker = async () => {
    for (let file = queue.shift(); file; file = queue.shift()) {
      const child = spawn('ffprobe', [...PROBE_ARGS, file], { stdio: ['ignore', 'pipe', 'pipe'] });
      child.stdout.resume();
      child.stderr.resume();
      await once(child, 'close');
    }
  };
  await Promise.all(Array.from({ length: atOnce }, worker));
  return nowMs() - started;
}

// Installed in the main page: the time the drop reaches it, each file's time to be listed, and the
// arrival of each click on a small label of its own (a label, so no window move starts).
const RECORDER = `
  const bench = (window.__bench = { drop: 0, listed: [], clicks: [] });
  window.__QUORVANE__.listen('shell:drag-drop', (e) => {
    if (e.payload.type === 'drop' && !bench.drop) bench.drop = Date.now();
  });
  const target = document.createElement('label');
  target.style.cssText =
    'position:fixed;right:64px;bottom:8px;width:24px;height:24px;z-index:2147483647';
  target.addEventListener('pointerdown', () => bench.clicks.push(Date.now()));
  document.body.append(target);
  // The list draws only the rows in view; once it shows, the store says how many files have
  // their facts in.
  setInterval(() => {
    if (!document.querySelector('[data-testid="bulk-file-list"]')) return;
    const listed = window.__QUORVANE_TEST__.bulkStore.files.filter((f) => f.meta).length;
    if (listed > bench.listed.length)
      for (let i = bench.listed.length; i < listed; i++) bench.listed.push(Date.now());
  }, 10);
  return true;`;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;
};

/** Starts the clicker at a point of the screen; `click()` answers the time the press went out. */
async function clicker(display, [x, y]) {
  const child = spawn(clickPulse, [String(x), String(y)], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, DISPLAY: display },
  });
  const lines = readline.createInterface({ input: child.stdout });
  const queue = [];
  let wake = () => {};
  lines.on('line', (line) => {
    queue.push(line);
    wake();
  });
  const next = async () => {
    while (queue.length === 0) {
      if (child.exitCode !== null) throw new Error('the clicker ended');
      await Promise.race([new Promise((resolve) => (wake = resolve)), sleep(1000)]);
    }
    return queue.shift();
  };
  if ((await next()) !== 'ready') throw new Error('the clicker did not start');
  return {
    click: async () => {
      child.stdin.write('\n');
      return Number(await next());
    },
    stop: () => child.kill('SIGTERM'),
  };
}

async function programRound(display, files) {
  const program = await launch({ engine: 'preinstalled', onboarded: true, display });
  try {
    await program.waitForHandOver();
    const main = await program.waitFor(
      () => topLevelWindows(program.display).find((w) => w.viewable && w.width === 900),
      { what: 'the main window', timeout: 60_000 },
    );
    await program.run(RECORDER);
    const pulse = await clicker(program.display, [
      main.x + main.width - 64 - 12,
      main.y + main.height - 8 - 12,
    ]);
    const at = [main.x + main.width / 2, main.y + main.height / 2].map(Math.round);
    const drop = spawn(dropSource, ['drop', String(at[0]), String(at[1]), ...files], {
      stdio: 'ignore',
      env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    });
    const trips = [];
    const sent = [];
    let state = { drop: 0, listed: 0 };
    const deadline = nowMs() + limitMs;
    // Clicks go on while the probes run, on their own beat.
    let probing = true;
    const clicking = (async () => {
      while (probing) {
        const tick = nowMs();
        // The drag holds the pointer until the drop source has let go.
        if (state.drop && drop.exitCode !== null) sent.push(await pulse.click());
        await sleep(Math.max(0, intervalMs - (nowMs() - tick)));
      }
    })();
    while (state.listed < files.length) {
      if (nowMs() > deadline) throw new Error(`${state.listed} of ${files.length} rows listed`);
      const tick = nowMs();
      state = await program.run(
        'const b = window.__bench; return { drop: b.drop, listed: b.listed.length };',
      );
      if (state.drop) trips.push(nowMs() - tick);
      await sleep(Math.max(0, intervalMs - (nowMs() - tick)));
    }
    probing = false;
    await clicking;
    if (drop.exitCode === null && drop.signalCode === null) await once(drop, 'exit');
    // Clicks held back by a busy window arrive late; their delay is what is measured.
    const bench = await program.waitFor(
      async () => {
        const b = await program.run('return window.__bench;');
        return b.clicks.length >= sent.length ? b : null;
      },
      { what: `${sent.length} clicks to reach the page`, timeout: limitMs },
    );
    pulse.stop();
    const clicks = bench.clicks.slice(-sent.length).map((arrived, i) => arrived - sent[i]);
    const clicksAfter = sent.map((t) => t - bench.drop);
    const listed = bench.listed.map((t) => t - bench.drop);
    return { listed, trips, clicks, clicksAfter };
  } finally {
    await program.close();
  }
}

const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const median = (values) => percentile(values, 0.5);

const files = await bulkClips(count);
const display = await startDisplay();
const results = [];
try {
  for (let round = 0; round < rounds; round++) {
    // Alternating which goes first spreads the machine's changing load over both.
    if (round % 2 === 0) {
      const bare = await bareProbes(files);
      results.push({ bare, ...(await programRound(display, files)) });
    } else {
      const measured = await programRound(display, files);
      results.push({ bare: await bareProbes(files), ...measured });
    }
  }
} finally {
  display.process.kill('SIGTERM');
}

const [one, five, fifteen] = os.loadavg().map((l) => l.toFixed(1));
console.log(
  `clips: ${count} (1 to 4 s, 320x180 to 854x480), ${rounds} rounds alternating; ` +
    `${atOnce} FFprobe at once; ${os.availableParallelism()} processors, load average ${one} ${five} ${fifteen}`,
);
console.log('round   bare probes   drop → every row listed   ratio   first row   half listed');
results.forEach((r, i) => {
  const all = r.listed.at(-1);
  console.log(
    `${String(i + 1).padStart(5)}   ${seconds(r.bare).padStart(11)}   ${seconds(all).padStart(23)}` +
      `   ${(all / r.bare).toFixed(2).padStart(5)}   ${seconds(r.listed[0]).padStart(9)}` +
      `   ${seconds(r.listed[Math.floor(r.listed.length / 2)]).padStart(11)}`,
  );
});
const ratios = results.map((r) => r.listed.at(-1) / r.bare);
console.log(
  `listed / bare probes: median ${median(ratios).toFixed(2)}, all ${ratios.map((x) => x.toFixed(2)).join(' ')}`,
);
const trips = results.flatMap((r) => r.trips);
const clicks = results.flatMap((r) => r.clicks);
console.log(`input latency during probing, every ${intervalMs} ms:`);
console.log(
  `  script round trip   n=${String(trips.length).padStart(4)}   median ${median(trips).toFixed(0).padStart(5)} ms   p95 ${percentile(trips, 0.95).toFixed(0).padStart(5)} ms   max ${Math.max(...trips).toFixed(0)} ms`,
);
const clickLine = (label, values) =>
  console.log(
    `  ${label.padEnd(20)}n=${String(values.length).padStart(4)}   median ${median(values).toFixed(0).padStart(5)} ms   p95 ${percentile(values, 0.95).toFixed(0).padStart(5)} ms   max ${Math.max(...values).toFixed(0)} ms`,
  );
clickLine('click to the page', clicks);
// The first moments after a drop, while the list is first drawn, apart from the rest.
const early = results.flatMap((r) => r.clicks.filter((_, i) => r.clicksAfter[i] < earlyMs));
const later = results.flatMap((r) => r.clicks.filter((_, i) => r.clicksAfter[i] >= earlyMs));
clickLine(`  first ${earlyMs / 1000} s`, early);
clickLine('  after that', later);
