// The clips the bulk benchmarks drop.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { makeClips } from '../../tests/e2e/lib/clips.mjs';

/** `count` clips, made once per count and kept for later runs: mixed sizes and lengths. */
export async function bulkClips(count) {
  const dir = path.join(os.tmpdir(), `quorvane-bench-bulk-${count}`);
  fs.mkdirSync(dir, { recursive: true });
  const sizes = ['320x180', '480x270', '640x360', '854x480'];
  const wanted = Array.from({ length: count }, (_, i) => [
    path.join(dir, `clip ${String(i + 1).padStart(4, '0')}.mp4`),
    { seconds: 1 + (i % 4), size: sizes[i % sizes.length] },
  ]);
  const missing = wanted.filter(([file]) => !fs.existsSync(file));
  await makeClips(missing, Math.max(1, Math.floor(os.availableParallelism() / 2)));
  return wanted.map(([file]) => file);
}
