import { describe, expect, it } from 'vitest';
import { nameList } from './nameList';

const more = (rest: number) => `${rest} more`;

describe('nameList', () => {
  it.each([
    [['a.mp4'], 'a.mp4'],
    [['a.mp4', 'b.mp4', 'c.mp4'], 'a.mp4, b.mp4, and c.mp4'],
    [['a', 'b', 'c', 'd'], 'a, b, c, and d'],
    [['a', 'b', 'c', 'd', 'e'], 'a, b, c, and 2 more'],
    [Array.from({ length: 40 }, (_, i) => `f${i}`), 'f0, f1, f2, and 37 more'],
  ])('%j in English', (names, text) => {
    expect(nameList(names, 'en', more)).toBe(text);
  });

  it('joins as the language does', () => {
    expect(nameList(['a', 'b', 'c', 'd', 'e'], 'de', (n) => `${n} weitere`)).toBe(
      'a, b, c und 2 weitere',
    );
    expect(nameList(['a', 'b'], 'ja', more)).toBe('a、b');
  });
});
