import { describe, expect, it } from 'vitest';
import { retryCanHelp } from './errors';

describe('retryCanHelp', () => {
  it.each([
    ['Failed to load video: ffprobe failed: /v/a.mp4: Invalid data', true],
    [null, true],
    [
      'Failed to load video: The media engine is missing; restarting Quorvane installs it again.',
      false,
    ],
    ['The media engine is missing; restarting Quorvane installs it again.', false],
  ])('after %j: %s', (message, helps) => {
    expect(retryCanHelp(message)).toBe(helps);
  });
});
