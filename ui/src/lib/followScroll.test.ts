import { describe, expect, it } from 'vitest';
import { followScroll } from './followScroll';

// A list 400 px high of rows 40 px high.
describe('followScroll', () => {
  it.each([
    ['the first row, at the top', 0, 0, null],
    ['a row well inside the view', 0, 160, null],
    ['the last row in view, without a row below it', 0, 360, 180],
    ['a row far below: to the middle', 0, 1320, 1140],
    ['a row above the view after the user scrolled down', 2000, 400, 220],
    ['a row near the top of the list: no scroll above 0', 800, 40, 0],
  ])('%s', (_name, scrollTop, rowTop, expected) => {
    expect(followScroll(scrollTop, 400, rowTop, 40)).toBe(expected);
  });

  it('a view hardly taller than the row needs the row in it, and nothing more', () => {
    expect(followScroll(95, 50, 100, 40)).toBeNull();
    expect(followScroll(100, 50, 120, 40)).toBe(115);
  });
});
