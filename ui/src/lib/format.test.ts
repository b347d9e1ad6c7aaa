import { describe, expect, it } from 'vitest';
import {
  baseName,
  evenScaledHeight,
  fileExtension,
  formatBytes,
  formatDuration,
  savingsPercent,
  sizeChange,
  shortenFileName,
  nameForEllipsis,
} from './format';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [500, '500.0 B'],
    [1023, '1023.0 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'], // 1.25: an exact half rounds up
    [1536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [17_460_000, '16.7 MB'],
    [1024 ** 3 - 1, '1024.0 MB'],
    [1024 ** 3, '1.0 GB'],
    [3 * 1024 ** 4, '3072.0 GB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe('formatDuration', () => {
  it.each([
    [0, '0:00'],
    [5, '0:05'],
    [59.99, '0:59'],
    [65.9, '1:05'],
    [600, '10:00'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
    [36_000 + 61, '10:01:01'],
  ])('%d s read %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe('evenScaledHeight', () => {
  it.each([
    [720, 1920, 1080, 406],
    [900, 1920, 1080, 506],
    [1920, 1920, 1080, 1080],
    [480, 640, 360, 270],
    [320, 1000, 333, 106], // 53.28 row pairs round to 53, as the scaler makes it
    [16, 17, 17, 16],
    [1920, 1921, 1081, 1080],
  ])('%d of %dx%d gives %d', (width, sourceWidth, sourceHeight, height) => {
    expect(evenScaledHeight(width, sourceWidth, sourceHeight)).toBe(height);
  });

  it('never answers an odd height', () => {
    for (let width = 100; width <= 1920; width += 7)
      expect(evenScaledHeight(width, 1917, 1079) % 2).toBe(0);
  });
});

describe('baseName', () => {
  it.each([
    ['C:\\videos\\clip.final.mp4', 'clip.final'],
    ['/home/me/videos/clip.mov', 'clip'],
    ['C:\\videos/mixed\\clip.mkv', 'clip'],
    ['clip', 'clip'],
    ['/videos/.hidden', '.hidden'],
    ['/videos/', ''],
    ['/videos.d/clip', 'clip'],
  ])('%s gives %s', (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});

describe('fileExtension', () => {
  it.each([
    ['clip.MOV', 'mov'],
    ['/videos/clip.final.Mp4', 'mp4'],
    ['C:\\videos\\clip.webm', 'webm'],
    ['clip', ''],
    ['.gitignore', ''],
    ['/videos/.mp4', ''],
    ['clip.', ''],
    // A dot in a folder name is not an extension of the file.
    ['/videos.d/README', ''],
  ])('%s gives "%s"', (path, ext) => {
    expect(fileExtension(path)).toBe(ext);
  });
});

describe('shortenFileName', () => {
  const longName = `${'a'.repeat(15)}${'m'.repeat(10)}${'z'.repeat(15)}.mp4`; // 44 characters

  it('keeps the first and last 15 characters of the stem of a 44-character name at 35', () => {
    expect(longName).toHaveLength(44);
    expect(shortenFileName(longName, 35)).toBe(`${'a'.repeat(15)}…${'z'.repeat(15)}.mp4`);
  });

  it.each([
    ['short.mp4', 30, 'short.mp4'],
    [`${'x'.repeat(30)}`, 30, 'x'.repeat(30)],
    // Without an extension the whole name is the stem: ceil(9/2) and floor(9/2) around it.
    ['abcdefghijklmnop', 10, 'abcde…mnop'],
    ['abcdefghijklmnop.mov', 11, 'abc…nop.mov'],
    // A leading dot is no extension.
    ['.abcdefghijklmnop', 10, '.abcd…mnop'],
    // Room below 4: the whole name is cut.
    ['clip.extension', 10, 'clip.exte…'],
    ['abcdefgh.mkv', 8, 'abcdefg…'],
  ])('%s at %d gives %s', (name, max, expected) => {
    expect(shortenFileName(name, max)).toBe(expected);
  });

  it('always answers exactly maxLength characters once it shortens', () => {
    for (const name of [longName, 'a.b'.repeat(20), 'x'.repeat(50), 'v.' + 'e'.repeat(40)])
      for (let max = 2; max < name.length; max++)
        expect(shortenFileName(name, max)).toHaveLength(max);
  });

  it('counts UTF-16 code units, as the page does', () => {
    const name = `${'😀'.repeat(20)}.mp4`; // 44 code units
    expect(shortenFileName(name)).toHaveLength(30);
    expect(shortenFileName('😀😀.mp4', 8)).toBe('😀😀.mp4');
  });

  it('defaults to 30 characters', () => {
    expect(shortenFileName(longName)).toBe(`${'a'.repeat(13)}…${'z'.repeat(12)}.mp4`);
  });
});

describe('savingsPercent', () => {
  it.each([
    [0, 100, 0],
    [0, 0, 0],
    [100, 100, 0],
    [100, 0, 100],
    [200, 105, 48], // 47.5 rounds up
    [200, 205, -2], // -2.5 rounds towards positive infinity
    [1000, 1500, -50],
    [50_000_000, 17_460_000, 65],
  ])('%d to %d saves %d%%', (input, output, percent) => {
    expect(savingsPercent(input, output)).toBe(percent);
  });
});

describe('sizeChange', () => {
  it.each([
    [10_000_000, 4_000_000, false, 60],
    [1000, 3, false, 99], // 99.7 % saved, but bytes remain
    [1000, 0, false, 100],
    [100, 100, false, 0],
    [0, 100, false, 0],
    [10_000_000, 11_600_000, true, 16],
    [1000, 2060, true, 106],
    [100_000, 100_001, true, 1], // grew, however little
  ])('%d to %d: larger %s by %d %%', (input, output, larger, percent) => {
    expect(sizeChange(input, output)).toEqual({ larger, percent });
  });
});

describe('nameForEllipsis', () => {
  it.each([
    ['holiday-recording-2024.mov', 'holiday-record', 'ing-2024.mov'],
    // Without an extension the stem's end is the tail.
    ['a-long-name-without-type', 'a-long-name-with', 'out-type'],
    // Too short to be worth a cut: all of it in the head.
    ['clip.mp4', 'clip.mp4', ''],
    ['short-one.mp4', 'short-one.mp4', ''],
    ['.hidden-file-name', '.hidden-f', 'ile-name'],
  ])('%s parts into %j and %j', (name, head, tail) => {
    expect(nameForEllipsis(name)).toEqual({ head, tail });
  });
});
