// "Developed by {{name}}" with the name as a button: the translated text is split where the
// language puts the name.
const MARKER = '\u{E000}';

/** The text before and after the name. */
export function splitAtName(translate: (key: string, params: Record<string, unknown>) => string) {
  const text = translate('about.developedBy', { name: MARKER });
  const at = text.indexOf(MARKER);
  if (at < 0) return { before: text, after: '' };
  return { before: text.slice(0, at), after: text.slice(at + MARKER.length) };
}
