import { describe, expect, it } from 'vitest';
import { columnTop, type Box } from './toastPlacement';

// The column of a 900-px window: 320 px wide, 12 px from the right edge, 40 px from the top.
const column = { left: 568, right: 888, height: 60 };
const box = (top: number, bottom: number, left = 600, right = 780): Box => ({
  top,
  bottom,
  left,
  right,
});

describe('columnTop', () => {
  it.each([
    ['nothing to keep clear', [], 40],
    ['a button under the column moves it below, with room between', [box(72, 112)], 120],
    ['a button left of the column', [box(72, 112, 120, 560)], 40],
    ['a button below where the column ends', [box(120, 160)], 40],
    ['a button scrolled up under the title bar', [box(-20, 38)], 40],
    ['a control hidden from the layout', [box(0, 0, 0, 0)], 40],
    // Made way for one, the column would cover the next: it goes below both.
    ['two stacked buttons', [box(160, 200), box(72, 112)], 208],
    ['two far apart', [box(72, 112), box(400, 440)], 120],
  ])('%s', (_name, kept, top) => {
    expect(columnTop(40, column, kept)).toBe(top);
  });
});
