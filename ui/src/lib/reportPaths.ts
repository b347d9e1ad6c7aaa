// Welcome and Settings promise that no file path or name is ever collected. Before an error
// report or a usage event leaves, each path and file name in it becomes a placeholder that
// keeps at most a known extension, which is all a report needs to tell one kind of file from
// another. Two defences: every path the page has handled (and each folder and file name in
// it) is replaced wherever it recurs, and text rules find the paths the page never saw.
import { fileNameOf } from './format';

export const PATH_PLACEHOLDER = '<path>';

// Extensions a placeholder keeps: the program's own kinds of file. Any other "extension"
// may be a piece of a name ("Jane.Doe").
const KEPT_EXTENSIONS = new Set(
  (
    'mp4 m4v mov avi mkv webm gif mpg mpeg ts mts m2ts wmv flv 3gp ogv ' +
    'png jpg jpeg webp bmp tif tiff heic svg ' +
    'json txt log xml html js mjs css zip gz xz tar sh exe msi dmg deb appimage partial'
  ).split(' '),
);

// What may stand before a path in a text: its start, a space, a quote, an opening mark, or a
// mark that joins a path to a word ("<", "@").
const BEFORE = String.raw`(?:^|(?<=[\s"'\x60(\[{=,:;<@]))`;
// Where a path begins: a Unix path ("/", "~/", "./", "../"), one written with JSON's escaped
// slashes ("\/"), a drive or a network share, or a file address. A double slash after a colon
// is any other address, which is left whole.
const PATH_START_SOURCE =
  BEFORE + String.raw`(?:file:\/\/|~?\/(?!\/)|\\\/|\.{1,2}[\\/]|[A-Za-z]:[\\/]|\\\\(?=[^\\\s]))`;
const PATH_START = new RegExp(PATH_START_SOURCE, 'g');
// An extension has a letter in it, so "v1.2" or "0.5" are no file names.
const EXTENSION = String.raw`\.(?=[A-Za-z0-9]{0,7}[A-Za-z])[A-Za-z0-9]{1,8}`;
const EXTENSION_AT_END = new RegExp(String.raw`(${EXTENSION})$`);
// Where an extension may end: before a space, a closing mark, a quote, a colon or a
// sentence's end.
const EXTENSION_END = String.raw`(?=$|[\s,;:)\]}"'\x60]|[.!?](?:\s|$))`;
// A name alone, with no folder: a word of name characters with a letter in it (so "0.5x" is
// none) and a short extension.
const NAME_CHAR = String.raw`[^\s"'\x60<>|\\/:*?(\[{=,;]`;
const BARE_NAME = new RegExp(
  BEFORE +
    String.raw`(?=${NAME_CHAR}*?[A-Za-z]${NAME_CHAR}*\.)${NAME_CHAR}+\.(?=[A-Za-z0-9]{0,4}[A-Za-z])[A-Za-z0-9]{2,5}` +
    EXTENSION_END,
  'g',
);
// Words that begin what a sentence says about the path before them ("… is gone", "… does
// not exist"): a name seldom holds one, so a name with no known extension ends there.
const CLAUSE_VERBS = new Set(
  (
    'is are was were does do did has have had cannot can could will would should must may ' +
    "might isn't aren't wasn't doesn't don't didn't hasn't can't couldn't won't"
  ).split(' '),
);
// A word's own end, without a line and column ("app.js:12:5") or the marks after it.
const WORD_TAIL = /(?::\d+)*[.,;:!?)\]}'"]*$/;
const SEPARATOR = /[\\/]/;

function keptExtension(name: string): string {
  const extension = EXTENSION_AT_END.exec(name)?.[1] ?? '';
  return KEPT_EXTENSIONS.has(extension.slice(1).toLowerCase()) ? extension : '';
}

/** The placeholder for one path or file name: `<path>` and its extension, if a known one. */
export function pathPlaceholder(path: string): string {
  return PATH_PLACEHOLDER + keptExtension(fileNameOf(path));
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

// Paths longer than this are no paths a system opens.
const MAX_PATH_LENGTH = 4096;
const ABSOLUTE = /^(?:file:\/\/|~?\/(?!\/)|[A-Za-z]:[\\/]|\\\\[^\\\s])/;

/** True when the text is a whole absolute path (or file address) and nothing else. */
export function isAbsolutePath(text: string): boolean {
  return (
    text.length > 1 &&
    text.length <= MAX_PATH_LENGTH &&
    ABSOLUTE.test(text) &&
    !/[\x00-\x1f]/.test(text)
  );
}

/**
 * How far the path that begins at `text[0]`, with a start `startLength` long, reaches. Its
 * folders run to the last separator before the sentence goes on; its name to the first word
 * with a known extension, or else up to a clause's verb or a sentence's end. A name whose end
 * cannot be told goes whole, with whatever follows it in its clause.
 */
function pathLength(text: string, startLength: number, quote: string): number {
  const stop = quote ? new RegExp(`[\\r\\n\\t<>|${quote}]`) : /[\r\n\t<>|"\x60]/;
  // No path is longer than a system takes, so a long text is read no further.
  const near = text.slice(0, MAX_PATH_LENGTH);
  const stopAt = stop.exec(near);
  let span = stopAt ? near.slice(0, stopAt.index) : near;
  const next = new RegExp(PATH_START_SOURCE, 'g');
  next.lastIndex = startLength;
  const following = next.exec(span);
  if (following) span = span.slice(0, following.index).trimEnd();

  const words = [...span.matchAll(/\S+/g)];
  // Where the sentence goes on: the first clause verb or sentence end after the start.
  let clauseEnd = words.length;
  for (let i = 0; i < words.length; i++) {
    if (i > 0 && CLAUSE_VERBS.has(words[i][0].toLowerCase())) {
      clauseEnd = i;
      break;
    }
    if (/[.!?]$/.test(words[i][0].replace(/[)\]}'"]+$/, ''))) {
      clauseEnd = i + 1;
      break;
    }
  }
  const clause = words.slice(0, clauseEnd);
  // The folders: up to the last separator within the clause.
  let nameFrom = 0;
  for (let i = clause.length - 1; i >= 0 && nameFrom === 0; i--) {
    const word = clause[i][0];
    for (let j = word.length - 1; j >= (i === 0 ? startLength : 0); j--) {
      if (SEPARATOR.test(word[j]) && j < word.length - 1) {
        nameFrom = i;
        break;
      }
    }
  }
  let end = 0;
  for (let i = nameFrom; i < clause.length; i++) {
    const [word] = clause[i];
    const core = word.replace(WORD_TAIL, '');
    if (core.length > 0) end = clause[i].index + core.length;
    if (keptExtension(fileNameOf(core))) break;
  }
  return end;
}

const WORD_CHAR = /[\p{L}\p{N}]/u;
const isWordChar = (text: string, at: number) =>
  at >= 0 && at < text.length && WORD_CHAR.test(text[at]);

// The key a remembered form is filed under, and the one looked up at a place in a text: the
// word that begins there, or a mark and the word after it.
function keyAt(text: string, at: number): string {
  let end = at;
  if (!isWordChar(text, end)) end++;
  while (isWordChar(text, end)) end++;
  return text.slice(at, end);
}

interface Form {
  text: string;
  /** The form ends in a word, so it matches only where that word ends in the text. */
  wordEnd: boolean;
}

/**
 * Paths and names known to be the user's: each is replaced wherever it stands in a text, in
 * any case, also JSON-escaped or percent-encoded, and so is each of its folder and file
 * names. A remembered folder followed by more of a path takes that path with it.
 */
export class KnownPaths {
  #remembered = new Set<string>();
  #forms = new Set<string>();
  #byKey = new Map<string, Form[]>();

  /** Remembers one path or file name. */
  remember(path: string): void {
    const trimmed = path.trim();
    if (!trimmed || trimmed.length > MAX_PATH_LENGTH || this.#remembered.has(trimmed)) return;
    this.#remembered.add(trimmed);
    let whole = trimmed;
    if (/^file:\/\//i.test(whole)) {
      this.#add(whole);
      try {
        whole = decodeURIComponent(whole.slice(7));
      } catch {
        whole = whole.slice(7);
      }
    }
    // The path itself and each folder on its way, as paths.
    for (let at = 1; at <= whole.length; at++) {
      if (at < whole.length && !SEPARATOR.test(whole[at])) continue;
      const prefix = whole.slice(0, at);
      if (at === whole.length || isName(fileNameOf(prefix))) this.#add(prefix);
    }
    // Each folder and file name alone.
    for (const part of whole.split(SEPARATOR)) if (isName(part)) this.#add(part);
  }

  /** Remembers every text in `value` that `accept` takes for a path (absolute paths by default). */
  rememberIn(value: unknown, accept: (text: string) => boolean = isAbsolutePath, depth = 0): void {
    if (depth > MAX_DEPTH) return;
    if (typeof value === 'string') {
      if (accept(value)) this.remember(value);
    } else if (Array.isArray(value)) {
      for (const item of value) this.rememberIn(item, accept, depth + 1);
    } else if (value && typeof value === 'object') {
      for (const item of Object.values(value)) this.rememberIn(item, accept, depth + 1);
    }
  }

  #add(form: string): void {
    const variants = [form, jsonEscaped(form), jsonEscaped(form).replaceAll('/', '\\/')];
    for (const encode of [encodeURI, encodeURIComponent]) {
      try {
        variants.push(encode(form));
      } catch {
        // A lone surrogate has no encoding, so no text holds it encoded.
      }
    }
    for (const variant of variants) {
      const text = variant.toLowerCase();
      if (text.length < 2 || this.#forms.has(text)) continue;
      this.#forms.add(text);
      const entry = { text, wordEnd: isWordChar(text, text.length - 1) };
      const key = keyAt(text, 0);
      const filed = this.#byKey.get(key) ?? [];
      // Longest first, so a whole path wins over its folder.
      const at = filed.findIndex((other) => other.text.length < text.length);
      filed.splice(at < 0 ? filed.length : at, 0, entry);
      this.#byKey.set(key, filed);
    }
  }

  #matchAt(text: string, lower: string | null, at: number): number {
    if (isWordChar(text, at) && isWordChar(text, at - 1)) return 0;
    const candidates = this.#byKey.get(keyAt(lower ?? text, at).toLowerCase());
    if (!candidates) return 0;
    for (const form of candidates) {
      const found = lower
        ? lower.startsWith(form.text, at)
        : text.slice(at, at + form.text.length).toLowerCase() === form.text;
      if (!found) continue;
      if (form.wordEnd && isWordChar(text, at + form.text.length)) continue;
      return form.text.length;
    }
    return 0;
  }

  /** The text with every remembered path and name in it replaced by its placeholder. */
  replaceIn(text: string): string {
    if (this.#byKey.size === 0) return text;
    const lowered = text.toLowerCase();
    // Case changes that change lengths are compared place by place.
    const lower = lowered.length === text.length ? lowered : null;
    let out = '';
    let from = 0;
    for (let at = 0; at < text.length;) {
      const length = this.#matchAt(text, lower, at);
      if (length === 0) {
        at++;
        continue;
      }
      let end = at + length;
      if (SEPARATOR.test(text[end] ?? '')) {
        const more = pathLength(text.slice(end), 1, quoteBefore(text, at));
        if (more > 1) end += more;
      }
      out += text.slice(from, at) + pathPlaceholder(text.slice(at, end));
      from = at = end;
    }
    return out + text.slice(from);
  }
}

// A folder or file name worth looking for alone: two characters or more, a letter among them,
// and not a drive.
function isName(part: string): boolean {
  return part.length >= 2 && /\p{L}/u.test(part) && !/^[A-Za-z]:$/.test(part);
}

function jsonEscaped(text: string): string {
  return JSON.stringify(text).slice(1, -1);
}

function quoteBefore(text: string, at: number): string {
  const before = text[at - 1] ?? '';
  return `"'\x60`.includes(before) && before ? before : '';
}

/** Every path the page has handled since it started: inputs, outputs, folders, watermarks. */
export const handledPaths = new KnownPaths();

/**
 * The text with every path and file name in it replaced by its placeholder: first what
 * `known` holds, then what the text rules find.
 */
export function scrubPaths(text: string, known: KnownPaths = handledPaths): string {
  const out = known.replaceIn(text);
  let scrubbed = '';
  let from = 0;
  PATH_START.lastIndex = 0;
  for (let start = PATH_START.exec(out); start; start = PATH_START.exec(out)) {
    const length = pathLength(
      out.slice(start.index),
      start[0].length,
      quoteBefore(out, start.index),
    );
    if (length <= start[0].length) continue;
    scrubbed += out.slice(from, start.index) + pathPlaceholder(out.substr(start.index, length));
    from = start.index + length;
    PATH_START.lastIndex = from;
  }
  return (scrubbed + out.slice(from)).replace(BARE_NAME, (name) => pathPlaceholder(name));
}

// Reports are a few levels deep; anything deeper is dropped rather than read unchecked.
const MAX_DEPTH = 32;
// A key of this shape is a field's own name (a report's "data", an event's "error"); a
// folder may share it, and renaming it would lose what it holds.
const FIELD_NAME = /^[a-z][a-z0-9_]*$/;

/** A key or an event's name, scrubbed unless it has the shape of a field's own name. */
export function scrubKey(key: string, known: KnownPaths = handledPaths): string {
  return FIELD_NAME.test(key) ? key : scrubPaths(key, known);
}

function scrubValue(
  value: unknown,
  known: KnownPaths,
  depth: number,
  seen: WeakSet<object>,
): unknown {
  if (typeof value === 'string') return scrubPaths(value, known);
  if (!value || typeof value !== 'object') return value;
  if (depth >= MAX_DEPTH) return null;
  if (seen.has(value)) return value;
  seen.add(value);
  const record = value as Record<string, unknown>;
  for (const key of Object.keys(record)) {
    const scrubbed = scrubValue(record[key], known, depth + 1, seen);
    const renamed = Array.isArray(record) ? key : scrubKey(key, known);
    if (renamed !== key) delete record[key];
    record[renamed] = scrubbed;
  }
  return value;
}

/** Scrubs every key and text of `data` in place, and answers it. */
export function scrubData<T>(data: T, known: KnownPaths = handledPaths): T {
  return scrubValue(data, known, 0, new WeakSet()) as T;
}

/**
 * Scrubs a report in place, every key and text in it: the message, the context the caller
 * gave (`context` here, whose paths and names are remembered and so replaced wherever they
 * recur, in this report and later ones), the trace, the telemetry and what the reporter
 * gathered around it. Addresses of the program's own pages stay.
 */
export function scrubReport<T extends object>(
  report: T,
  context?: unknown,
  known: KnownPaths = handledPaths,
): T {
  known.rememberIn(context, isPathLike);
  return scrubData(report, known);
}

/** A scrubbed copy of an event's properties, as JSON carries them. */
export function scrubEvent(props: Record<string, unknown>, known: KnownPaths = handledPaths) {
  return scrubData(JSON.parse(JSON.stringify(props)) as Record<string, unknown>, known);
}
