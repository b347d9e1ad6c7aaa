// A probed 1080p file with audio for screen tests; each test changes what it is about.
import type { VideoInfo } from '../lib/types';

export const videoInfo = (over: Partial<VideoInfo> = {}): VideoInfo => ({
  width: 1920,
  height: 1080,
  duration: 12,
  codec: 'h264',
  fps: 29.97,
  bitrate: 4000,
  hasAudio: true,
  fileSize: 6_000_000,
  aspectRatio: '16:9',
  filePath: '/videos/clip.mov',
  fileName: 'clip.mov',
  ...over,
});
