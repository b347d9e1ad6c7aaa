// The menu opens at the pointer but keeps a 200 x 180 px box inside the window, 8 px from its
// edges. A menu that is larger than that box (long translations) is also kept whole on screen.
const BOX_WIDTH = 200;
const BOX_HEIGHT = 180;
const MARGIN = 8;

export function menuPosition(
  x: number,
  y: number,
  innerWidth: number,
  innerHeight: number,
  menu: { width: number; height: number } = { width: 0, height: 0 },
): { left: number; top: number } {
  const left = Math.min(x, innerWidth - BOX_WIDTH - MARGIN, innerWidth - menu.width);
  const top = Math.min(y, innerHeight - BOX_HEIGHT - MARGIN, innerHeight - menu.height);
  return { left: Math.max(0, left), top: Math.max(0, top) };
}
