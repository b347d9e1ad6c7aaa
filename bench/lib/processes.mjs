// What the benchmarks read of running processes from /proc, and how they end them.
import fs from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

export { processTree } from '../../tests/e2e/lib/processes.mjs';

/** PSS and USS (private pages only) of one process in KiB. */
export function memoryKiB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
    return { pss: field('Pss'), uss: field('Private_Clean') + field('Private_Dirty') };
  } catch {
    return { pss: 0, uss: 0 };
  }
}

/**
 * Ends the process group that `child` leads (spawned with `detached`): SIGTERM, then SIGKILL
 * once `graceMs` have passed without it ending.
 */
export async function stopGroup(child, graceMs) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  process.kill(-child.pid, 'SIGTERM');
  await Promise.race([new Promise((resolve) => child.once('exit', resolve)), sleep(graceMs)]);
  if (child.exitCode === null && child.signalCode === null) process.kill(-child.pid, 'SIGKILL');
}

/** The median of a list of numbers. */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
