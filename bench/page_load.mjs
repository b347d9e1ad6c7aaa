// Start-up figures of the real program under Xvfb: time from process start to the load of the
// splash page and of the main page, and the memory (PSS) of all the program's processes once
// both have loaded. Prints figures; asserts nothing.
//
//   QUORVANE_BINARY=build/src/quorvane node bench/page_load.mjs [runs]
import fs from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch, startDisplay } from '../tests/e2e/lib/quorvane.mjs';
import { memoryKiB, processTree } from './lib/processes.mjs';

const runs = Number(process.argv[2] ?? 5);

async function loadTime(program, label) {
  await program.use(label);
  return program.waitFor(
    () =>
      program.run(
        `const t = performance.getEntriesByType('navigation')[0];
         return t && t.loadEventEnd > 0 ? performance.timeOrigin + t.loadEventEnd : null;`,
      ),
    { what: `the ${label} page to load`, interval: 20 },
  );
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const display = await startDisplay();
const splash = [];
const main = [];
const memory = [];
const processes = [];
try {
  for (let i = 0; i < runs; i++) {
    const started = Date.now();
    const program = await launch({ engine: 'preinstalled', display });
    try {
      // The splash window closes soon after its engine check; read it first.
      splash.push((await loadTime(program, 'splashscreen').catch(() => NaN)) - started);
      main.push((await loadTime(program, 'main')) - started);
      await sleep(300);
      const pid = Number(fs.readFileSync(`${program.work}/pid`, 'utf8'));
      const tree = processTree(pid).map((process) => process.pid);
      processes.push(tree.length);
      memory.push(tree.reduce((sum, p) => sum + memoryKiB(p).pss, 0));
    } finally {
      await program.close();
    }
  }
} finally {
  display.process.kill('SIGTERM');
}

console.log(`runs: ${runs} (each through WebKitWebDriver, engine preinstalled)`);
console.log(
  `splash page loaded after process start: median ${median(splash)} ms, all ${splash.join(' ')}`,
);
console.log(
  `main page loaded after process start:   median ${median(main)} ms, all ${main.join(' ')}`,
);
console.log(`processes of the program: ${processes.join(' ')}`);
console.log(
  `total PSS after load: median ${(median(memory) / 1024).toFixed(1)} MiB, all ${memory.map((m) => (m / 1024).toFixed(1)).join(' ')}`,
);
