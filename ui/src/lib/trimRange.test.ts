import { describe, expect, it } from 'vitest';
import {
  describeRange,
  endForDrag,
  endForFrame,
  endForTime,
  startForDrag,
  startForFrame,
  startForTime,
  stripPercent,
  trimForKey,
} from './trimRange';

const minute = { duration: 60, fps: 30 };
const whole = { trimStart: 0, trimEnd: 0 };

describe('describeRange', () => {
  it('gives length and frames of a 10 to 20 s cut of a minute', () => {
    expect(describeRange({ trimStart: 10, trimEnd: 20 }, minute)).toEqual({
      rate: 30,
      end: 20,
      length: 10,
      startPercent: (10 / 60) * 100,
      endPercent: (20 / 60) * 100,
      totalFrames: 1800,
      startFrame: 300,
      endFrame: 600,
      lengthFrames: 300,
    });
  });

  it('counts 30 frames a second when the rate is unknown', () => {
    const range = describeRange(whole, { duration: 2.5, fps: 0 });
    expect([range.rate, range.totalFrames, range.endFrame]).toEqual([30, 75, 75]);
  });

  it('puts the handles at both ends when the duration is unknown', () => {
    const range = describeRange(whole, { duration: 0, fps: 25 });
    expect([range.startPercent, range.endPercent, range.length]).toEqual([0, 100, 0]);
  });
});

describe('typed times and frames', () => {
  it.each([
    ['a start beyond the end', startForTime(90, { trimStart: 0, trimEnd: 20 }, minute), 19.9],
    ['a start past a whole video', startForTime(75, whole, minute), 59.9],
    ['a start inside', startForTime(12.5, whole, minute), 12.5],
    ['an end before the start', endForTime(5, { trimStart: 10, trimEnd: 0 }, minute), 10.1],
    ['an end inside', endForTime(30, whole, minute), 30],
    ['an end within 0.05 s of the duration', endForTime(59.96, whole, minute), 0],
    ['an end past the duration', endForTime(500, whole, minute), 0],
    ['a start frame', startForFrame(45, whole, minute), 1.5],
    [
      'a start frame beyond the end',
      startForFrame(900, { trimStart: 0, trimEnd: 20 }, minute),
      19.9,
    ],
    ['an end frame', endForFrame(600, whole, minute), 20],
    ['the last end frame', endForFrame(1799, whole, minute), 0],
    ['an end frame before the start', endForFrame(30, { trimStart: 10, trimEnd: 0 }, minute), 10.1],
  ])('%s', (_, value, expected) => {
    expect(value).toBeCloseTo(expected, 9);
  });
});

describe('dragging', () => {
  it.each([
    [-50, 0],
    [100, 25],
    [400, 100],
    [600, 100],
  ])('a pointer at x %s lies at %s %% of a 400-px strip', (x, percent) => {
    expect(stripPercent(x, 0, 400)).toBe(percent);
  });

  it('keeps the start handle before the end', () => {
    expect(startForDrag(50, { trimStart: 0, trimEnd: 20 }, minute)).toBeCloseTo(19.9, 9);
    expect(startForDrag(10, whole, minute)).toBeCloseTo(6, 9);
  });

  it('keeps the end handle after the start and snaps the last half percent to the end', () => {
    expect(endForDrag(5, { trimStart: 10, trimEnd: 0 }, minute)).toBeCloseTo(10.1, 9);
    expect(endForDrag(99.4, whole, minute)).toBeCloseTo(59.64, 9);
    expect(endForDrag(99.5, whole, minute)).toBe(0);
  });
});

describe('the handles from the keyboard', () => {
  const cut = { trimStart: 10, trimEnd: 20 };
  it.each([
    // One frame, one second, or to the ends.
    ['ArrowRight', 'start', whole, 1 / 30],
    ['ArrowUp', 'start', cut, 301 / 30],
    ['ArrowLeft', 'start', cut, 299 / 30],
    ['ArrowLeft', 'start', whole, 0],
    ['PageUp', 'start', cut, 11],
    ['PageDown', 'start', cut, 9],
    ['Home', 'start', cut, 0],
    // The start stays before the end, as a drag keeps it.
    ['End', 'start', cut, 19.9],
    ['PageUp', 'start', { trimStart: 19.5, trimEnd: 20 }, 19.9],
    ['ArrowLeft', 'end', cut, 599 / 30],
    ['PageUp', 'end', cut, 21],
    // From the end of the video one frame back, not held there by the drag's snap.
    ['ArrowLeft', 'end', whole, 1799 / 30],
    ['ArrowRight', 'end', whole, 0],
    ['End', 'end', cut, 0],
    ['Home', 'end', cut, 10.1],
    ['PageDown', 'end', { trimStart: 10, trimEnd: 10.5 }, 10.1],
  ] as const)('%s on the %s handle of %o gives %d', (key, handle, range, expected) => {
    expect(trimForKey(key, handle, range, minute)).toBeCloseTo(expected, 9);
  });

  it('steps on the frame grid however often it is pressed', () => {
    let range = { ...whole };
    for (let press = 0; press < 90; press++)
      range = { ...range, trimStart: trimForKey('ArrowRight', 'start', range, minute)! };
    expect(describeRange(range, minute).startFrame).toBe(90);
    expect(range.trimStart).toBeCloseTo(3, 9);
  });

  it('leaves other keys to the page', () => {
    expect(trimForKey('Tab', 'start', whole, minute)).toBeNull();
    expect(trimForKey('a', 'end', whole, minute)).toBeNull();
  });
});
