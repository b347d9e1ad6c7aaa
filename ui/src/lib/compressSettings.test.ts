import { describe, expect, it } from 'vitest';
import { buildCompressSettings, effectiveMaxFps } from './compressSettings';

describe('effectiveMaxFps', () => {
  it.each([
    [30, 29.97, 0],
    [60, 30, 0],
    [30, 30, 0],
    [24, 0, 0],
    [0, 60, 0],
    [24, 29.97, 24],
    [30, 60, 30],
  ])('a cap of %d on %d fps sends %d', (cap, fps, sent) => {
    expect(effectiveMaxFps(cap, fps)).toBe(sent);
  });
});

describe('buildCompressSettings', () => {
  it('fills the eighteen keys in field order from the panel and the editor', () => {
    // The editor's record in another order, with a key the native record does not have.
    const editor = {
      watermarkScale: 0.5,
      watermarkOpacity: 0.8,
      watermarkPosition: 'bottom-left',
      watermarkPath: '/w/logo.png',
      cropY: 92,
      cropX: 10,
      cropH: 536,
      cropW: 1000,
      trimEnd: 3,
      trimStart: 1,
      extra: true,
    };
    const settings = buildCompressSettings(
      { filePath: '/v/in.mov', fps: 59.94 },
      '/v/out.mp4',
      { width: 640, crf: 27, keepAudio: false, maxFps: 30 },
      editor,
    );
    expect(Object.entries(settings)).toEqual([
      ['inputPath', '/v/in.mov'],
      ['outputPath', '/v/out.mp4'],
      ['width', 640],
      ['crf', 27],
      ['preset', 'slow'],
      ['keepAudio', false],
      ['audioBitrate', '128k'],
      ['maxFps', 30],
      ['trimStart', 1],
      ['trimEnd', 3],
      ['cropW', 1000],
      ['cropH', 536],
      ['cropX', 10],
      ['cropY', 92],
      ['watermarkPath', '/w/logo.png'],
      ['watermarkPosition', 'bottom-left'],
      ['watermarkOpacity', 0.8],
      ['watermarkScale', 0.5],
    ]);
  });
});
