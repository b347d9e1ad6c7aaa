// What the benchmarks read of running processes from /proc.
import fs from 'node:fs';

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
