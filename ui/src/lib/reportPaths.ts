// Welcome and Settings promise that no file path or name is ever collected: before an error
// report leaves, each path and file name in it becomes a placeholder that keeps only the
// extension, which is all a report needs to tell one kind of file from another.

export const PATH_PLACEHOLDER = '<path>';

// What may stand before a path in a text: its start, a space, a quote or an opening mark.
const BEFORE = String.raw`(?:^|(?<=[\s"'\x60(\[{=,:;]))`;
// Where a path begins: a Unix path ("/", "~/", "./", "../"), a drive or a network share, or a
// file address. A double slash after a colon is any other address, which is left whole.
const PATH_START = new RegExp(
  BEFORE + String.raw`(?:file:\/\/|~?\/(?!\/)|\.{1,2}[\\/]|[A-Za-z]:[\\/]|\\\\(?=[^\\\s]))`,
  'g',
);
// A path runs on over spaces (names hold them) up to a line break, a quote or a colon that
// ends a clause ("…/a b.mp4: Permission denied").
const PATH_STOP = /[\r\n\t"'\x60<>|]|:(?:\s|$)/;
// An extension has a letter in it, so "v1.2" or "0.5" are no file names.
const EXTENSION = String.raw`\.(?=[A-Za-z0-9]{0,7}[A-Za-z])[A-Za-z0-9]{1,8}`;
// Where an extension may end: before a space, a closing mark, a quote, a colon or a
// sentence's end.
const EXTENSION_END = String.raw`(?=$|[\s,;:)\]}"'\x60]|[.!?](?:\s|$))`;
const LAST_EXTENSION = new RegExp(String.raw`^.*(${EXTENSION})${EXTENSION_END}`, 's');
const EXTENSION_AT_END = new RegExp(String.raw`(${EXTENSION})$`);
// A name alone, with no folder: a word of name characters with a letter in it (so "0.5x" is
// none) and a short extension.
const NAME_CHAR = String.raw`[^\s"'\x60<>|\\/:*?(\[{=,;]`;
const BARE_NAME = new RegExp(
  BEFORE +
    String.raw`(?=${NAME_CHAR}*?[A-Za-z]${NAME_CHAR}*\.)${NAME_CHAR}+\.(?=[A-Za-z0-9]{0,4}[A-Za-z])[A-Za-z0-9]{2,5}` +
    EXTENSION_END,
  'g',
);

/** The placeholder for one path or file name: `<path>` and its extension, if it has one. */
export function pathPlaceholder(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? '';
  return PATH_PLACEHOLDER + (EXTENSION_AT_END.exec(name)?.[1] ?? '');
}

/** True when the whole text is one path or file name. */
export function isPathLike(text: string): boolean {
  const trimmed = text.trim();
  if (!trimmed || /[\r\n]/.test(trimmed)) return false;
  PATH_START.lastIndex = 0;
  const start = PATH_START.exec(trimmed);
  if (start?.index === 0) return true;
  return !/[\\/]/.test(trimmed) && EXTENSION_AT_END.test(trimmed) && !/\s{2}/.test(trimmed);
}

// How far the path that begins at `text[0]`, with a start `startLength` long, reaches: never
// into the next path.
function pathLength(text: string, startLength: number): number {
  const stop = PATH_STOP.exec(text);
  let span = stop ? text.slice(0, stop.index) : text;
  const next = new RegExp(PATH_START.source, 'g');
  next.lastIndex = startLength;
  const following = next.exec(span);
  if (following) span = span.slice(0, following.index).trimEnd();
  const withExtension = LAST_EXTENSION.exec(span);
  if (withExtension) return withExtension[0].length;
  const word = /^\S*/.exec(span)?.[0] ?? '';
  return word.replace(/[.,;!?)\]}]+$/, '').length;
}

/**
 * The text with every path and file name in it replaced by its placeholder. `known` are
 * paths and names known to be in the report: they are replaced wherever they stand, spaces
 * and all, before the text is searched for others.
 */
export function scrubPaths(text: string, known: readonly string[] = []): string {
  let out = text;
  for (const name of [...known].sort((a, b) => b.length - a.length))
    if (name) out = out.split(name).join(pathPlaceholder(name));
  let scrubbed = '';
  let from = 0;
  PATH_START.lastIndex = 0;
  for (let start = PATH_START.exec(out); start; start = PATH_START.exec(out)) {
    const length = pathLength(out.slice(start.index), start[0].length);
    if (length <= start[0].length) continue;
    scrubbed += out.slice(from, start.index) + pathPlaceholder(out.substr(start.index, length));
    from = start.index + length;
    PATH_START.lastIndex = from;
  }
  out = scrubbed + out.slice(from);
  return out.replace(BARE_NAME, (name) => pathPlaceholder(name));
}

// Reports are a few levels deep; anything deeper is dropped rather than read unchecked.
const MAX_DEPTH = 32;

function collectKnown(value: unknown, known: string[], depth = 0): void {
  if (depth > MAX_DEPTH) return;
  if (typeof value === 'string') {
    if (isPathLike(value)) known.push(value.trim());
  } else if (Array.isArray(value)) {
    for (const item of value) collectKnown(item, known, depth + 1);
  } else if (value && typeof value === 'object') {
    for (const item of Object.values(value)) collectKnown(item, known, depth + 1);
  }
}

function scrubValue(value: unknown, known: readonly string[], depth: number): unknown {
  if (typeof value === 'string') return scrubPaths(value, known);
  if (!value || typeof value !== 'object') return value;
  if (depth >= MAX_DEPTH) return null;
  const record = value as Record<string, unknown>;
  for (const key of Object.keys(record)) record[key] = scrubValue(record[key], known, depth + 1);
  return value;
}

/**
 * Scrubs a report in place, every text in it: the message, the context the caller gave
 * (`context` here, whose paths and names are replaced wherever they recur), the trace and
 * what the reporter gathered around it. Addresses of the program's own pages stay.
 */
export function scrubReport<T extends object>(report: T, context?: unknown): T {
  const known: string[] = [];
  collectKnown(context, known);
  for (const path of [...known]) {
    const name = path.split(/[\\/]/).pop();
    if (name && name !== path) known.push(name);
  }
  scrubValue(report, known, 0);
  return report;
}
