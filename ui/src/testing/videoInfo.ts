// A probed 1080p file with audio for screen tests; each test changes what it is about. Its
// aspect ratio is the size's own (square pixels), as FFprobe gives it, unless a test sets one.
import type { VideoInfo } from '../lib/types';

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

export const videoInfo = (over: Partial<VideoInfo> = {}): VideoInfo => {
  const width = over.width ?? 1920;
  const height = over.height ?? 1080;
  const g = gcd(width, height) || 1;
  return {
    width,
    height,
    duration: 12,
    codec: 'h264',
    fps: 29.97,
    bitrate: 4000,
    hasAudio: true,
    fileSize: 6_000_000,
    aspectRatio: width > 0 && height > 0 ? `${width / g}:${height / g}` : 'N/A',
    filePath: '/videos/clip.mov',
    fileName: 'clip.mov',
    ...over,
  };
};
