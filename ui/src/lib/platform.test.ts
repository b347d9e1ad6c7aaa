import { describe, expect, it } from 'vitest';
import { drawsBackdropBlur, platformClass } from './platform';

describe('platformClass', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0', 'platform-windows'],
    // WebKitGTK: the main window has no frame on Linux either, so the page draws it.
    [
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 Version/17.0 Safari/605.1.15',
      'platform-windows',
    ],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', 'platform-macos'],
    ['Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36', 'platform-macos'],
  ])('%s gives %s', (agent, expected) => {
    expect(platformClass(agent)).toBe(expected);
    // Only the Linux shell, which paints on the CPU, draws no blur behind the layers.
    expect(drawsBackdropBlur(agent)).toBe(!agent.includes('X11'));
  });
});
