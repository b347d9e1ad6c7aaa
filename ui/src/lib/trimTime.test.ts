import { describe, expect, it } from 'vitest';
import {
  acceptsDigitKey,
  acceptsTimeKey,
  formatTrimTime,
  parseLeadingInteger,
  parseTrimTime,
} from './trimTime';

describe('formatTrimTime', () => {
  it.each([
    [0, '0:00.0'],
    [65.25, '1:05.3'],
    [69.97, '1:10.0'],
    [59.97, '1:00.0'],
    [9.94, '0:09.9'],
    [3700, '61:40.0'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatTrimTime(seconds)).toBe(text);
  });
});

describe('parseTrimTime', () => {
  it.each([
    ['1:30', 90],
    ['1:02:03', 3723],
    ['75.5', 75.5],
    ['  0:05.5 ', 5.5],
    ['1:', 1],
    ['2.5abc', 2.5],
    [':30', null],
    ['', null],
    ['   ', null],
    ['abc', null],
    ['-5', null],
  ])('%j reads %s', (text, seconds) => {
    expect(parseTrimTime(text)).toBe(seconds);
  });

  it('reads back every text it writes', () => {
    for (const seconds of [0, 1.3, 65.3, 3700.5]) {
      expect(parseTrimTime(formatTrimTime(seconds))).toBeCloseTo(seconds, 6);
    }
  });
});

describe('parseLeadingInteger', () => {
  it.each([
    ['120', 120],
    ['45.9', 45],
    ['7x', 7],
    ['', null],
    ['x7', null],
    ['-3', null],
  ])('%j reads %s', (text, value) => {
    expect(parseLeadingInteger(text)).toBe(value);
  });
});

describe('typed-character filters', () => {
  const key = (k: string, mods: { ctrlKey?: boolean; metaKey?: boolean } = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    ...mods,
  });

  it.each([
    ['7', true, true],
    [':', true, false],
    ['.', true, false],
    ['a', false, false],
    ['-', false, false],
    [' ', false, false],
    ['Backspace', true, true],
    ['ArrowLeft', true, true],
    ['Tab', true, true],
    ['Enter', true, true],
  ])('%j: time field %s, number field %s', (k, time, digits) => {
    expect(acceptsTimeKey(key(k))).toBe(time);
    expect(acceptsDigitKey(key(k))).toBe(digits);
  });

  it('lets shortcuts through', () => {
    expect(acceptsTimeKey(key('v', { ctrlKey: true }))).toBe(true);
    expect(acceptsDigitKey(key('a', { metaKey: true }))).toBe(true);
  });
});
