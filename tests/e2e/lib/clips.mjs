// Small test videos made from FFmpeg's own test sources.
import { execFileSync } from 'node:child_process';

/** Runs FFmpeg quietly, replacing its output file; its errors reach the exception. */
export function ffmpeg(args) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
}

/**
 * A moving test pattern of `size` ("WxH") at 25 fps with a 440-Hz tone, `seconds` long,
 * in H.264 and AAC. `filter` is a video filter for it; `faststart` puts the index first.
 * Answers `file`.
 */
export function makeClip(file, { seconds, size, filter = null, faststart = false }) {
  // prettier-ignore
  ffmpeg([
    '-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=25:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    ...(filter ? ['-vf', filter] : []),
    '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-shortest',
    ...(faststart ? ['-movflags', '+faststart'] : []),
    file,
  ]);
  return file;
}
