// Output paths of a bulk run: every file goes into one folder, so names are picked to never
// replace a file that is already there or was written earlier in the same run.
import { baseName } from './format';

/** "<folder>/<base>-squeezed.mp4", or "<base>-squeezed-<copy>.mp4" for a later copy. */
export function bulkOutputPath(folder: string, inputPath: string, copy = 1): string {
  const dir = folder.replace(/[\\/]+$/, '');
  const suffix = copy > 1 ? `-squeezed-${copy}` : '-squeezed';
  return `${dir}/${baseName(inputPath)}${suffix}.mp4`;
}

/** The poster frame the job writes beside an output. */
export function posterPathOf(outputPath: string): string {
  return `${outputPath.replace(/\.mp4$/, '')}-poster.png`;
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
