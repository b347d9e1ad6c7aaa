import { describe, expect, it } from 'vitest';
import { displayWidth, outputSize, pixelShape, shownSize, SQUARE } from './pictureShape';

const meta = (width: number, height: number, aspectRatio: string) => ({
  width,
  height,
  aspectRatio,
});

describe('pixelShape', () => {
  it.each([
    ['PAL 4:3', meta(720, 576, '4:3'), { num: 16, den: 15 }],
    ['NTSC 16:9', meta(720, 480, '16:9'), { num: 32, den: 27 }],
    ['HDV', meta(1440, 1080, '16:9'), { num: 4, den: 3 }],
    ['square', meta(1920, 1080, '16:9'), SQUARE],
    ['an odd square size', meta(1921, 1081, '1921:1081'), SQUARE],
    ['no ratio', meta(720, 576, 'N/A'), SQUARE],
    ['no size', meta(0, 0, '4:3'), SQUARE],
    ['a zero ratio', meta(720, 576, '0:1'), SQUARE],
    ['a broken tag beyond 4:1', meta(100, 100, '5:1'), SQUARE],
  ])('%s', (_name, info, shape) => {
    expect(pixelShape(info)).toEqual(shape);
  });
});

describe('the sizes shown are the sizes made', () => {
  it('gives the display size of a source whose pixels are not square', () => {
    expect(shownSize(meta(720, 576, '4:3'))).toEqual({ width: 768, height: 576 });
    expect(shownSize(meta(720, 480, '16:9'))).toEqual({ width: 853, height: 480 });
    expect(shownSize(meta(1920, 1080, '16:9'))).toEqual({ width: 1920, height: 1080 });
    expect(displayWidth(270, { num: 16, den: 15 })).toBe(288);
  });

  // The output sizes FFmpeg makes for these with the argument builder's filters.
  const pal = { num: 16, den: 15 };
  const ntscWide = { num: 32, den: 27 };
  it.each([
    ['a 17-pixel square', 17, [17, 17], SQUARE, [16, 16]],
    ['an odd full-HD frame', 1921, [1921, 1081], SQUARE, [1920, 1080]],
    ['full HD at 720', 720, [1920, 1080], SQUARE, [720, 406]],
    ['1000 × 333 at 320', 320, [1000, 333], SQUARE, [320, 106]],
    ['PAL 4:3 whole', 768, [720, 576], pal, [768, 576]],
    ['PAL 4:3 at 720', 720, [720, 576], pal, [720, 540]],
    ['NTSC 16:9 whole', 853, [720, 480], ntscWide, [852, 480]],
    ['a square crop of PAL', 288, [270, 288], pal, [288, 288]],
    ['one column', 1, [640, 360], SQUARE, [2, 2]],
  ] as const)('%s', (_name, width, [fw, fh], shape, [w, h]) => {
    expect(outputSize(width, { width: fw, height: fh }, shape)).toEqual({ width: w, height: h });
  });
});
