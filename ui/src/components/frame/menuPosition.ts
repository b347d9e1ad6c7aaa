// The menu opens at the pointer but always keeps a 200 x 180 px box inside the window.
const BOX_WIDTH = 200;
const BOX_HEIGHT = 180;
const MARGIN = 8;

export function menuPosition(
  x: number,
  y: number,
  innerWidth: number,
  innerHeight: number,
): { left: number; top: number } {
  return {
    left: Math.min(x, innerWidth - BOX_WIDTH - MARGIN),
    top: Math.min(y, innerHeight - BOX_HEIGHT - MARGIN),
  };
}
