import { describe, expect, it } from 'vitest';
import { folderHints } from './folderHints';

describe('folderHints', () => {
  it.each([
    ['unique names show no folder', ['/v/a.mp4', '/w/b.mp4'], ['', '']],
    [
      'one folder tells them apart',
      ['/home/u/videos/small.mp4', '/home/u/more videos/small.mp4', '/home/u/x.mp4'],
      ['videos/', 'more videos/', ''],
    ],
    [
      'the same last folder needs the one above it',
      ['/d/2023/trip/clip.mp4', '/d/2024/trip/clip.mp4', '/d/2024/home/clip.mp4'],
      ['2023/trip/', '2024/trip/', 'home/'],
    ],
    [
      'a folder that ends another shows itself whole',
      ['/x/a/clip.mp4', '/a/clip.mp4', '/clip.mp4'],
      ['x/a/', '/a/', '/'],
    ],
    [
      'Windows separators and the same name in other cases',
      ['C:\\Users\\u\\one\\Clip.MOV', 'C:\\Users\\u\\two\\Clip.MOV', 'D:\\clip.mov'],
      ['one/', 'two/', ''],
    ],
  ])('%s', (_name, paths, hints) => {
    expect(folderHints(paths)).toEqual(hints);
  });
});
