import { describe, expect, it } from 'vitest';
import { readablePath } from './pathText';

describe('readablePath', () => {
  it.each([
    ['/v/plain.mp4', '/v/plain.mp4'],
    ['/v/caf\u00e9.mp4', '/v/caf\u00e9.mp4'],
    ['holiday \uf7e9t\uf7e9 latin1.mp4', 'holiday \u00e9t\u00e9 latin1.mp4'],
    // Bytes that are no Latin-1 letter show as the replacement character.
    ['a\uf785b', 'a\ufffdb'],
  ])('shows %j as %j', (path, shown) => {
    expect(readablePath(path)).toBe(shown);
  });
});
