import { describe, expect, it } from 'vitest';
import { rowWindow } from './rowWindow';

// Rows 50 px high in a view 300 px high: six show at once.
describe('rowWindow', () => {
  it.each([
    ['at the top', 0, 200, { first: 0, end: 12 }],
    ['scrolled into the middle', 2000, 200, { first: 34, end: 52 }],
    ['part way into a row', 2025, 200, { first: 34, end: 52 }],
    ['at the end', 9700, 200, { first: 188, end: 200 }],
    ['a short list', 0, 4, { first: 0, end: 4 }],
    ['an empty list', 0, 0, { first: 0, end: 0 }],
    ['scrolled past the end after rows went', 9000, 20, { first: 14, end: 20 }],
  ])('%s', (_name, scrollTop, count, window) => {
    expect(rowWindow(scrollTop, 300, 50, count)).toEqual(window);
  });
});
