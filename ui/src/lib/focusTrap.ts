// Keeps the keyboard inside an open dialog and hands the focus back to what opened it.

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

// Dialogs open now, the newest last: only the one on top answers Tab.
const layers: HTMLElement[] = [];

/** What Tab can reach inside `root`, in document order. */
export function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.closest('[hidden], [inert]') === null,
  );
}

/**
 * The entry Tab (or Shift+Tab, `backwards`) moves to from `current`, wrapping at both ends;
 * from outside the list it enters at the first (or the last). Undefined for an empty list.
 */
export function nextFocus<T>(
  entries: readonly T[],
  current: T | null,
  backwards: boolean,
): T | undefined {
  const at = current === null ? -1 : entries.indexOf(current);
  const last = entries.length - 1;
  if (at < 0) return entries[backwards ? last : 0];
  if (backwards) return entries[at === 0 ? last : at - 1];
  return entries[at === last ? 0 : at + 1];
}

/**
 * On a dialog's card: takes the focus when it opens (unless something inside already has
 * it), keeps Tab and Shift+Tab inside, and gives the focus back when it closes.
 */
export function trapFocus(node: HTMLElement) {
  const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  layers.push(node);
  if (!node.contains(document.activeElement)) (focusables(node)[0] ?? node).focus();

  const onKeydown = (event: KeyboardEvent) => {
    // A menu over the dialog moves its own focus first.
    if (event.defaultPrevented || layers.at(-1) !== node) return;
    // Shift+Tab can come as an unnamed key; its code still says Tab.
    if (event.key !== 'Tab' && event.code !== 'Tab') return;
    event.preventDefault();
    const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const entries = focusables(node);
    (nextFocus(entries, active, event.shiftKey) ?? node).focus();
  };
  document.addEventListener('keydown', onKeydown);

  return {
    destroy() {
      document.removeEventListener('keydown', onKeydown);
      layers.splice(layers.indexOf(node), 1);
      if (opener?.isConnected) opener.focus();
    },
  };
}
