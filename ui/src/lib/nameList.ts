// A few names out of a longer list, for a message about many files.

/** How many names a message shows before it counts the rest. */
export const NAMES_SHOWN = 3;

/**
 * The first `shown` names, then `more(rest)` for the others, joined as the language joins a
 * list ("a, b, and c"; "a, b, c, and 2 more"; "a、b、c、他 2 件").
 */
export function nameList(
  names: readonly string[],
  locale: string,
  more: (rest: number) => string,
  shown = NAMES_SHOWN,
): string {
  const rest = names.length - shown;
  // Two more are named rather than counted: "and 1 more" would take the same room.
  const parts = rest > 1 ? [...names.slice(0, shown), more(rest)] : [...names];
  try {
    return new Intl.ListFormat(locale, { style: 'long', type: 'conjunction' }).format(parts);
  } catch {
    return parts.join(', ');
  }
}
