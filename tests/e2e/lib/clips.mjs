// Small test videos made from FFmpeg's own test sources.
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';

/** Runs FFmpeg quietly, replacing its output file; its errors reach the exception. */
export function ffmpeg(args) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
}

function clipArguments(file, { seconds, size, filter = null, faststart = false }) {
  // prettier-ignore
  return [
    '-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    ...(filter ? ['-vf', filter] : []),
    '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-shortest',
    ...(faststart ? ['-movflags', '+faststart'] : []),
    file,
  ];
}

/**
 * A moving test pattern of `size` ("WxH") at 25 fps with a 440-Hz tone, `seconds` long,
 * in H.264 and AAC. `filter` is a video filter for it; `faststart` puts the index first.
 * Answers `file`.
 */
export function makeClip(file, options) {
  ffmpeg(clipArguments(file, options));
  return file;
}

const run = promisify(execFile);

/**
 * Makes many clips, `at once` FFmpeg runs at a time: `clips` is a list of [file, options]
 * as makeClip takes them. Answers the files in the order given.
 */
export async function makeClips(clips, atOnce) {
  const queue = [...clips];
  const worker = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) {
      const [file, options] = next;
      await run('ffmpeg', ['-v', 'error', '-y', ...clipArguments(file, options)]);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, atOnce) }, worker));
  return clips.map(([file]) => file);
}
