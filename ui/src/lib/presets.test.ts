import { describe, expect, it } from 'vitest';
import { estimateOutputSize, PRESETS, qualityLabelKey, VIDEO_EXTENSIONS } from './presets';

describe('PRESETS', () => {
  it('lists the five presets in panel order with their values', () => {
    expect(PRESETS.map((p) => [p.name, p.label, p.crf, p.width, p.keepAudio, p.maxFps])).toEqual([
      ['web', 'Web', 23, 900, true, 30],
      ['video-gif', 'Video-GIF', 28, 720, false, 30],
      ['ultra', 'Smallest', 32, 480, false, 24],
      ['hq', 'HQ', 18, null, true, 0],
      ['custom', 'Custom', 23, null, true, 0],
    ]);
  });

  it('lists the accepted types in message order', () => {
    expect(VIDEO_EXTENSIONS.join(', ')).toBe('mp4, mov, avi, mkv, webm, gif');
  });
});

describe('estimateOutputSize', () => {
  // A 60-second, 50 MB source at 30 fps; the bitrate and source width must not matter.
  const base = { fileSize: 50_000_000, duration: 60, crf: 23, width: 1080, keepAudio: true };
  const estimate = (over: Partial<typeof base> & { maxFps?: number; sourceFps?: number } = {}) => {
    const c = { ...base, maxFps: 0, sourceFps: 30, ...over };
    return estimateOutputSize(
      c.fileSize,
      987_654,
      c.duration,
      c.crf,
      c.width,
      12_345,
      c.keepAudio,
      c.maxFps,
      c.sourceFps,
    );
  };
  const video = 2_200_000 * 7.5; // video bytes of the base case
  const audio = 128_000 * 7.5;

  it.each([
    ['the worked example', {}, 17_460_000],
    ['without audio', { keepAudio: false }, video],
    ['crf 29 halves the video part', { crf: 29 }, video / 2 + audio],
    ['crf 17 doubles the video part', { crf: 17 }, video * 2 + audio],
    ['width 540 divides the video part by 2^1.5', { width: 540 }, video / 2 ** 1.5 + audio],
    ['maxFps 24 on a 60 fps source', { maxFps: 24, sourceFps: 60 }, video * 0.4 + audio],
    ['maxFps equal to the source rate', { maxFps: 30 }, video + audio],
    ['maxFps above the source rate', { maxFps: 60 }, video + audio],
    ['a source rate below 1 counts as 1', { sourceFps: 0.5 }, video * 0.5 + audio],
    ['capped at the input size', { fileSize: 1_000_000 }, 1_000_000],
  ])('%s', (_name, over, expected) => {
    expect(estimate(over)).toBe(Math.round(expected));
  });

  it('answers whole bytes', () => {
    expect(Number.isInteger(estimate({ width: 333, crf: 21, duration: 7.3 }))).toBe(true);
  });

  it('uses the defaults keepAudio true, maxFps 0 and sourceFps 30', () => {
    expect(estimateOutputSize(50_000_000, 0, 60, 23, 1080, 1080)).toBe(17_460_000);
  });
});

describe('qualityLabelKey', () => {
  it.each([
    [18, 'compress.highQuality'],
    [20, 'compress.highQuality'],
    [21, 'compress.balanced'],
    [24, 'compress.balanced'],
    [25, 'compress.compact'],
    [28, 'compress.compact'],
    [29, 'compress.small'],
    [32, 'compress.small'],
    [33, 'compress.smallest'],
    [35, 'compress.smallest'],
  ])('labels CRF %i with %s', (crf, key) => {
    expect(qualityLabelKey(crf)).toBe(key);
  });
});
