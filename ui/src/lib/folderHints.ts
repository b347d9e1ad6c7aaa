// Rows of a file list show the file name; where two files share a name, each also shows as
// much of its folder as tells it from the others: "videos/" against "more videos/", or
// "2023/trip/" against "2024/trip/".
import { fileNameOf } from './format';

function folders(path: string): string[] {
  const parts = path.replace(/\\/g, '/').split('/');
  parts.pop();
  return parts.filter((part) => part !== '');
}

const tail = (chain: readonly string[], depth: number): string => chain.slice(-depth).join('/');

/**
 * For each path, in order: "" when no other path of the list has its file name, else the
 * fewest trailing folders (joined by "/", with a trailing "/") that no other path of that
 * name ends with. A path whose whole folder another one ends with shows it from the root.
 */
export function folderHints(paths: readonly string[]): string[] {
  const byName = new Map<string, number[]>();
  paths.forEach((path, index) => {
    const group = byName.get(fileNameOf(path));
    if (group) group.push(index);
    else byName.set(fileNameOf(path), [index]);
  });
  const hints = paths.map(() => '');
  for (const group of byName.values()) {
    if (group.length < 2) continue;
    const chains = group.map((index) => folders(paths[index]));
    group.forEach((index, mine) => {
      const own = chains[mine];
      const shared = (depth: number) =>
        chains.some(
          (other, i) =>
            i !== mine && other.length >= depth && tail(other, depth) === tail(own, depth),
        );
      let depth = 1;
      while (depth < own.length && shared(depth)) depth++;
      // A folder that another one ends with is shown from the root.
      const fromRoot = depth >= own.length && (own.length === 0 || shared(own.length));
      const root = fromRoot && /^[\\/]/.test(paths[index]) ? '/' : '';
      const shown = tail(own, Math.min(depth, own.length));
      hints[index] = root + (shown ? `${shown}/` : '');
    });
  }
  return hints;
}
