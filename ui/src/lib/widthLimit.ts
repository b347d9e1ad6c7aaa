// The bulk panel's width limit. Its range follows the probed files of the list, and the
// user's choice is held inside it rather than overwritten, so removing the widest file and
// adding it again gives the chosen limit back.

const FLOOR = 240;

export interface LimitRange {
  min: number;
  max: number;
}

/**
 * From 240 (or the widest source, when that is narrower) to the widest source; null while no
 * file of the list has been probed, so an empty list never narrows the limit.
 */
export function widthLimitRange(widths: readonly number[]): LimitRange | null {
  const widest = Math.max(0, ...widths);
  return widest > 0 ? { min: Math.min(FLOOR, widest), max: widest } : null;
}

/** The limit a run gets: the chosen one, held inside the range. */
export function heldLimit(chosen: number, range: LimitRange | null): number {
  return range ? Math.min(range.max, Math.max(range.min, chosen)) : chosen;
}
