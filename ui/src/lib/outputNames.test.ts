import { describe, expect, it } from 'vitest';
import { bulkOutputPath, fitName, freeOutputPath, posterPathOf } from './outputNames';

const bytes = (text: string) => new TextEncoder().encode(text).length;
const nameOf = (path: string) => path.slice(path.lastIndexOf('/') + 1);

describe('names the program makes', () => {
  it.each([
    ['a short name', 'clip', '-poster.png', 'clip-poster.png'],
    ['a name at the limit', 'a'.repeat(244), '-poster.png', `${'a'.repeat(244)}-poster.png`],
    ['one byte over', 'a'.repeat(245), '-poster.png', `${'a'.repeat(244)}-poster.png`],
    // Three bytes each: 81 whole characters fit in 244 bytes, never a part of the 82nd.
    ['Japanese', '日'.repeat(84), '-poster.png', `${'日'.repeat(81)}-poster.png`],
    // Four bytes, two UTF-16 units: cut between characters, not inside the pair.
    ['emoji', '🎬'.repeat(70), '-squeezed.mp4', `${'🎬'.repeat(60)}-squeezed.mp4`],
  ])('keep the suffix and fit in 255 bytes: %s', (_name, stem, suffix, expected) => {
    expect(fitName(stem, suffix)).toBe(expected);
    expect(bytes(expected)).toBeLessThanOrEqual(255);
  });

  it('gives bulk outputs and their posters names the file system takes', () => {
    const input = `/in/${'動'.repeat(78)}.mov`;
    for (const copy of [1, 2]) {
      const output = bulkOutputPath('/out/', input, copy);
      expect(output.startsWith('/out/')).toBe(true);
      expect(bytes(nameOf(output))).toBeLessThanOrEqual(255);
      expect(nameOf(output)).toMatch(copy === 1 ? /-squeezed\.mp4$/ : /-squeezed-2\.mp4$/);
      const poster = posterPathOf(output);
      expect(bytes(nameOf(poster))).toBeLessThanOrEqual(255);
      expect(poster.endsWith('-poster.png')).toBe(true);
    }
    // Short names are as they always were.
    expect(bulkOutputPath('/out', '/in/clip.mov', 2)).toBe('/out/clip-squeezed-2.mp4');
    expect(posterPathOf('/out/clip-squeezed-2.mp4')).toBe('/out/clip-squeezed-2-poster.png');
  });

  it('checks the poster name the job writes before picking a long output', async () => {
    const input = `/in/${'a'.repeat(240)}.mp4`;
    const checked: string[] = [];
    const picked = await freeOutputPath('/out', input, new Set(), async (path) => {
      checked.push(path);
      return false;
    });
    expect(checked).toEqual([picked, `/out/${'a'.repeat(240)}-squ-poster.png`]);
  });
});
