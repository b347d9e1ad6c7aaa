// A long list draws only the rows in or near its view: which ones, from where it is scrolled.

export interface RowWindow {
  /** The first row drawn and the one after the last, in list positions. */
  first: number;
  end: number;
}

/**
 * The rows of `count`, each `rowHeight` pixels high, that a view of `viewHeight` pixels
 * scrolled down by `scrollTop` shows, with `overscan` more on each side so that a scroll
 * never shows a gap before they are drawn.
 */
export function rowWindow(
  scrollTop: number,
  viewHeight: number,
  rowHeight: number,
  count: number,
  overscan = 6,
): RowWindow {
  const shown = Math.ceil(viewHeight / rowHeight);
  const top = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const first = Math.max(0, Math.min(top, count) - overscan);
  const end = Math.min(count, top + shown + overscan);
  return { first: Math.min(first, end), end };
}
