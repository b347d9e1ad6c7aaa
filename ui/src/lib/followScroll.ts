// A scrolling list that follows one row: it moves only when that row, with a row's height
// of context around it, is not in view, and then brings the row to the middle.

/**
 * The list's new scroll offset for a row at `rowTop` (from the list's top, in pixels) of
 * `rowHeight`, or null when the list may stay where it is.
 */
export function followScroll(
  scrollTop: number,
  viewHeight: number,
  rowTop: number,
  rowHeight: number,
): number | null {
  const margin = Math.min(rowHeight, Math.max(0, (viewHeight - rowHeight) / 2));
  const inView =
    Math.max(0, rowTop - margin) >= scrollTop &&
    rowTop + rowHeight + margin <= scrollTop + viewHeight;
  if (inView) return null;
  return Math.max(0, Math.round(rowTop - (viewHeight - rowHeight) / 2));
}
