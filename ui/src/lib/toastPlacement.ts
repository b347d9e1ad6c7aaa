// Where the toast column stands: at its place at the top right, or lower where it would cover
// a control kept clear of it (the button a notice is about).

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/** The room left between a control and the column that makes way for it, in px. */
export const CLEARANCE = 8;

/**
 * The top of a column `height` tall between `left` and `right`: `natural`, or just below
 * each kept control it would cover there, and below any it would cover then.
 */
export function columnTop(
  natural: number,
  column: { left: number; right: number; height: number },
  kept: readonly Box[],
): number {
  let top = natural;
  for (const box of [...kept].sort((a, b) => a.top - b.top)) {
    // A control not laid out (hidden) has no box to keep clear.
    if (box.right <= box.left || box.bottom <= box.top) continue;
    const across = box.left < column.right && box.right > column.left;
    const covered = box.top < top + column.height && box.bottom > top;
    if (across && covered) top = box.bottom + CLEARANCE;
  }
  return top;
}
