// What the X server shows: the program's top-level windows, read with xwininfo and xprop.
import { execFileSync } from 'node:child_process';

const run = (args) =>
  execFileSync(args[0], args.slice(1), { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });

/** Top-level windows titled `title`, with geometry, whether mapped, and decorations. */
export function topLevelWindows(display, title = 'Quorvane') {
  const tree = run(['xwininfo', '-display', display, '-root', '-tree']);
  return tree
    .split('\n')
    .filter((line) => line.includes(`"${title}"`))
    .map((line) => {
      const id = line.trim().split(/\s+/)[0];
      // A window can close between the listing and the query; it is then left out.
      try {
        return describe(display, id);
      } catch {
        return null;
      }
    })
    .filter(Boolean);
}

function describe(display, id) {
  const info = run(['xwininfo', '-display', display, '-id', id]);
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  const hints = run(['xprop', '-display', display, '-id', id, '_MOTIF_WM_HINTS']);
  return {
    id,
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    viewable: info.includes('IsViewable'),
    // GTK marks an undecorated window with decorations 0 in the Motif hints.
    undecorated: /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/.test(hints),
  };
}

/** Whether the 900 x 710 main window is mapped. */
export function mainWindowShown(display) {
  return topLevelWindows(display).some((w) => w.width === 900 && w.height === 710 && w.viewable);
}

/** The centre of the first mapped window titled `title` (of that width, if given), or null. */
export function windowCentre(display, title, width) {
  const found = topLevelWindows(display, title).find(
    (w) => w.viewable && (width === undefined || w.width === width),
  );
  return found
    ? [found.x + Math.floor(found.width / 2), found.y + Math.floor(found.height / 2)]
    : null;
}
