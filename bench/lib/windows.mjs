// Watches a display for top-level windows becoming viewable, with bench_map_watch.
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

/** Milliseconds on the monotonic clock that bench_map_watch prints its times in. */
export const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

/**
 * Starts `mapWatch` on `display`; `next(size, since)` waits up to `timeoutMs` for a window of
 * that size to become viewable at or after `since`, and `clear()` forgets what was seen.
 */
export async function watchMaps(mapWatch, display, timeoutMs) {
  const child = spawn(mapWatch, [], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, DISPLAY: display },
  });
  const seen = [];
  let wake = () => {};
  let buffered = '';
  child.stdout.on('data', (chunk) => {
    buffered += chunk.toString();
    const lines = buffered.split('\n');
    buffered = lines.pop();
    for (const line of lines) {
      const [at, size] = line.split(' ');
      seen.push({ at: Number(at), size: size ?? at });
    }
    wake();
  });
  child.on('exit', () => wake());
  const waitFor = async (predicate, what) => {
    const deadline = nowMs() + timeoutMs;
    for (;;) {
      const index = seen.findIndex(predicate);
      if (index >= 0) return seen.splice(index, 1)[0];
      if (child.exitCode !== null) throw new Error(`the map watcher ended waiting for ${what}`);
      if (nowMs() > deadline) throw new Error(`timed out waiting for ${what}`);
      await Promise.race([new Promise((resolve) => (wake = resolve)), sleep(100)]);
    }
  };
  await waitFor((e) => e.size === 'ready', 'the map watcher');
  return {
    child,
    clear: () => seen.splice(0),
    next: (size, since) =>
      waitFor((e) => e.size === size && e.at >= since, `a ${size} window to become viewable`),
  };
}
