import { describe, expect, it } from 'vitest';
import {
  containsPoint,
  cropFieldValue,
  drawnCrop,
  even,
  isClickSized,
  movedCrop,
  pointToSource,
} from './cropRect';

const hd = { width: 1920, height: 1080 };

describe('pointToSource', () => {
  // A 1920 × 1080 source drawn at 480 × 270, the box's top-left at (100, 50).
  const box = { left: 100, top: 50, width: 480, height: 270 };

  it.each([
    [100, 50, { x: 0, y: 0 }],
    [340, 185, { x: 960, y: 540 }],
    [580, 320, { x: 1920, y: 1080 }],
    [101, 51, { x: 4, y: 4 }],
    [0, 0, { x: 0, y: 0 }],
    [900, 900, { x: 1920, y: 1080 }],
  ])('a pointer at (%s, %s) is the source point %j', (x, y, point) => {
    expect(pointToSource(x, y, box, hd)).toEqual(point);
  });
});

describe('drawnCrop', () => {
  it.each([
    ['down and right', { x: 101, y: 51 }, { x: 905, y: 603 }, { x: 100, y: 50, w: 804, h: 552 }],
    ['up and left', { x: 905, y: 603 }, { x: 101, y: 51 }, { x: 100, y: 50, w: 804, h: 552 }],
    [
      'to the far corner',
      { x: 1001, y: 3 },
      { x: 1920, y: 1080 },
      { x: 1000, y: 2, w: 918, h: 1076 },
    ],
    ['as a plain click', { x: 7, y: 7 }, { x: 7, y: 7 }, { x: 6, y: 6, w: 0, h: 0 }],
  ])('%s', (_, anchor, point, crop) => {
    expect(drawnCrop(anchor, point, hd)).toEqual(crop);
  });

  it('keeps a thin box and clears only one small both ways', () => {
    expect(isClickSized({ x: 0, y: 0, w: 8, h: 200 })).toBe(false);
    expect(isClickSized({ x: 0, y: 0, w: 8, h: 8 })).toBe(true);
    expect(isClickSized({ x: 0, y: 0, w: 10, h: 8 })).toBe(false);
  });
});

describe('movedCrop', () => {
  const start = { x: 100, y: 100, w: 640, h: 360 };
  const anchor = { x: 400, y: 300 };

  it.each([
    ['by the offset, to even pixels', { x: 451, y: 277 }, { x: 150, y: 76 }],
    ['stopped at the top-left edge', { x: 0, y: 0 }, { x: 0, y: 0 }],
    ['stopped at the bottom-right edge', { x: 1920, y: 1080 }, { x: 1280, y: 720 }],
  ])('%s', (_, point, origin) => {
    expect(movedCrop(start, anchor, point, hd)).toEqual({ ...origin, w: 640, h: 360 });
  });

  it('rounds an odd far edge down so the crop stays inside', () => {
    const moved = movedCrop(
      { x: 0, y: 0, w: 100, h: 100 },
      anchor,
      { x: 2000, y: 2000 },
      {
        width: 1279,
        height: 719,
      },
    );
    expect(moved).toEqual({ x: 1178, y: 618, w: 100, h: 100 });
  });
});

describe('containsPoint', () => {
  const crop = { x: 10, y: 10, w: 100, h: 50 };
  it.each([
    [{ x: 10, y: 10 }, true],
    [{ x: 110, y: 60 }, true],
    [{ x: 111, y: 60 }, false],
    [{ x: 50, y: 9 }, false],
  ])('%j inside: %s', (point, inside) => {
    expect(containsPoint(crop, point)).toBe(inside);
  });
});

describe('cropFieldValue', () => {
  const none = { x: 0, y: 0, w: 0, h: 0 };
  it.each([
    ['W 99999', 'w', 99999, none, 1920],
    ['W 641', 'w', 641, none, 640],
    ['H 99999 on an odd height', 'h', 99999, none, 1080],
    ['X 5 without a width', 'x', 5, none, 4],
    ['X 99999 without a width', 'x', 99999, none, 1918],
    ['X past the width', 'x', 1500, { ...none, w: 640 }, 1280],
    ['Y past the height', 'y', 999, { ...none, h: 360 }, 720],
    ['W not limited by X', 'w', 1920, { ...none, x: 1000 }, 1920],
  ] as const)('%s', (_, field, value, crop, expected) => {
    expect(cropFieldValue(field, value, crop, hd)).toBe(expected);
  });

  it('rounds an odd source width down', () => {
    expect(
      cropFieldValue('w', 99999, { x: 0, y: 0, w: 0, h: 0 }, { width: 1279, height: 720 }),
    ).toBe(even(1279));
  });
});
