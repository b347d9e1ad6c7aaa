// Output paths of a bulk run: every file goes into one folder, so names are picked to never
// replace a file that is already there or was written earlier in the same run.
import { baseName } from './format';

/** The longest file name the file systems we write to take, in UTF-8 bytes. */
const NAME_LIMIT_BYTES = 255;
const utf8 = new TextEncoder();

/**
 * `stem` followed by `suffix`, shortened as the native side shortens the names it makes: the
 * stem loses whole characters from its end until the name fits the limit; the suffix, which
 * says what the file is, stays whole.
 */
export function fitName(stem: string, suffix: string): string {
  let room = NAME_LIMIT_BYTES - utf8.encode(suffix).length;
  if (utf8.encode(stem).length <= room) return stem + suffix;
  let kept = '';
  for (const character of stem) {
    room -= utf8.encode(character).length;
    if (room < 0) break;
    kept += character;
  }
  return kept + suffix;
}

/** "<folder>/<base>-squeezed.mp4", or "<base>-squeezed-<copy>.mp4" for a later copy. */
export function bulkOutputPath(folder: string, inputPath: string, copy = 1): string {
  const dir = folder.replace(/[\\/]+$/, '');
  const suffix = copy > 1 ? `-squeezed-${copy}` : '-squeezed';
  return `${dir}/${fitName(baseName(inputPath), `${suffix}.mp4`)}`;
}

/** The poster frame the job writes beside an output. */
export function posterPathOf(outputPath: string): string {
  const slash = outputPath.lastIndexOf('/');
  const name = outputPath.slice(slash + 1);
  return `${outputPath.slice(0, slash + 1)}${fitName(name.replace(/\.mp4$/, ''), '-poster.png')}`;
}

/**
 * The first output path for `inputPath` in `folder` that is neither in `taken` nor on disk,
 * together with its poster frame. A failing `exists` fails the pick: guessing could overwrite.
 */
export async function freeOutputPath(
  folder: string,
  inputPath: string,
  taken: ReadonlySet<string>,
  exists: (path: string) => Promise<boolean>,
): Promise<string> {
  for (let copy = 1; ; copy++) {
    const candidate = bulkOutputPath(folder, inputPath, copy);
    if (taken.has(candidate)) continue;
    if (await exists(candidate)) continue;
    if (await exists(posterPathOf(candidate))) continue;
    return candidate;
  }
}
