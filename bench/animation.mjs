// Smoothness and memory of the main page while a compression runs: a striped progress bar
// (the stylesheet's own `progress-bar-fill`) animates while FFmpeg encodes a 720p clip, and
// requestAnimationFrame timestamps give the frame rate. Prints the PSS of all the program's
// processes with the main page idle and during the compression. Asserts nothing.
//
//   QUORVANE_BINARY=build/src/quorvane node bench/animation.mjs [runs]
//
// QUORVANE_BENCH_ENV="NAME=value ..." adds variables to the program's environment.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch, startDisplay } from '../tests/e2e/lib/quorvane.mjs';
import { memoryKiB, processTree } from './lib/processes.mjs';

const runs = Number(process.argv[2] ?? 3);
const extraEnv = Object.fromEntries(
  (process.env.QUORVANE_BENCH_ENV ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)]),
);

/** PSS in KiB of the program's processes, FFmpeg left out (it is not the page's cost). */
function pssKiB(pid) {
  let total = 0;
  for (const { pid: p, name } of processTree(pid))
    if (!name.startsWith('ff')) total += memoryKiB(p).pss;
  return total;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const display = await startDisplay();
const results = [];
try {
  for (let i = 0; i < runs; i++) {
    const program = await launch({ engine: 'preinstalled', display, env: extraEnv });
    try {
      const clip = path.join(program.work, 'clip.mp4');
      // prettier-ignore
      execFileSync('ffmpeg', [
        '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=30:duration=30',
        '-c:v', 'libx264', '-preset', 'ultrafast', clip,
      ]);
      await program.waitForHandOver();
      await sleep(1000);
      const pid = Number(fs.readFileSync(`${program.work}/pid`, 'utf8'));
      const idle = pssKiB(pid);
      // prettier-ignore
      const settings = {
        inputPath: clip, outputPath: path.join(program.work, 'out.mp4'), width: 1280, crf: 23,
        preset: 'slow', keepAudio: false, audioBitrate: '128k', maxFps: 0, trimStart: 0,
        trimEnd: 0, cropW: 0, cropH: 0, cropX: 0, cropY: 0, watermarkPath: '',
        watermarkPosition: '', watermarkOpacity: 0, watermarkScale: 0,
      };
      await program.run(
        `const bar = document.createElement('div');
         bar.className = 'progress-bar-fill';
         bar.style.cssText = 'position:fixed;left:100px;top:300px;width:700px;height:12px;z-index:99';
         document.body.append(bar);
         window.__benchJob = window.__QUORVANE__.invoke('compress_video', { settings: arguments[0] })
           .catch((e) => String(e));`,
        [settings],
      );
      await sleep(1000);
      const frames = await program.session.executeAsync(
        `const done = arguments[0];
         const stamps = [];
         const step = (t) => {
           stamps.push(t);
           if (t - stamps[0] < 3000) requestAnimationFrame(step); else done(stamps);
         };
         requestAnimationFrame(step);`,
      );
      const during = pssKiB(pid);
      await program.invoke('cancel_compression');
      await program.run('return window.__benchJob;');
      const gaps = frames.slice(1).map((t, k) => t - frames[k]);
      const seconds = (frames.at(-1) - frames[0]) / 1000;
      results.push({
        idle,
        during,
        fps: gaps.length / seconds,
        p95: [...gaps].sort((a, b) => a - b)[Math.floor(gaps.length * 0.95)],
        long: gaps.filter((g) => g > 34).length,
      });
    } finally {
      await program.close();
    }
  }
} finally {
  display.process.kill('SIGTERM');
}

const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
console.log(`runs: ${runs}; extra environment: ${JSON.stringify(extraEnv)}`);
console.log(`PSS, main page idle:       median ${mib(median(results.map((r) => r.idle)))}`);
console.log(`PSS, during a compression: median ${mib(median(results.map((r) => r.during)))}`);
console.log(
  `animation frames per second: median ${median(results.map((r) => r.fps)).toFixed(1)}, all ${results.map((r) => r.fps.toFixed(1)).join(' ')}`,
);
console.log(
  `95th percentile frame gap: median ${median(results.map((r) => r.p95)).toFixed(1)} ms; gaps over 34 ms per run: ${results.map((r) => r.long).join(' ')}`,
);
