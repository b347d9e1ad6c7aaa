// Display text for sizes, durations, paths and file names.

const UNITS = ['B', 'KB', 'MB', 'GB'];

/** "1.5 KB"; the unit is chosen before rounding, so 1,048,575 bytes give "1024.0 KB". */
export function formatBytes(bytes: number): string {
  if (bytes === 0) return '0 B';
  // Compared with the powers themselves rather than through logarithms.
  let index = 0;
  while (index < UNITS.length - 1 && bytes >= Math.pow(1024, index + 1)) index++;
  return `${(bytes / Math.pow(1024, index)).toFixed(1)} ${UNITS[index]}`;
}

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** "1:02:05" with hours, else "1:05". */
export function formatDuration(seconds: number): string {
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const secs = Math.floor(seconds % 60);
  if (hours > 0) return `${hours}:${twoDigits(minutes)}:${twoDigits(secs)}`;
  return `${minutes}:${twoDigits(secs)}`;
}

/**
 * The output height for `width`: the proportional height rounded to the nearest even number,
 * as FFmpeg's scaler makes it for the encoder (it rounds the number of row pairs).
 */
export function evenScaledHeight(width: number, sourceWidth: number, sourceHeight: number): number {
  return 2 * Math.round((width * sourceHeight) / (sourceWidth * 2));
}

/** The last component of a path, whichever separator it uses. */
export function fileNameOf(path: string): string {
  const normalized = path.replace(/\\/g, '/');
  return normalized.slice(normalized.lastIndexOf('/') + 1);
}

/** The file name without its extension; both separators are understood. */
export function baseName(path: string): string {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/**
 * The extension of the file a name or path ends with, in lower case, or "". Only the last
 * path component counts, so a dot in a folder name never passes for an extension.
 */
export function fileExtension(path: string): string {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

/** Fits a name into `maxLength` UTF-16 code units with an ellipsis in the middle of its stem. */
export function shortenFileName(name: string, maxLength = 30): string {
  if (name.length <= maxLength) return name;
  const dot = name.lastIndexOf('.');
  const ext = dot > 0 ? name.slice(dot) : '';
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const room = maxLength - ext.length - 1;
  if (room < 4) return `${name.slice(0, maxLength - 1)}…`;
  const head = Math.ceil(room / 2);
  const tail = Math.floor(room / 2);
  return `${stem.slice(0, head)}…${stem.slice(stem.length - tail)}${ext}`;
}

/**
 * A name cut where a line ends: the head takes the ellipsis, the tail (the stem's last
 * `keep` characters and the extension) always shows, so the ending and type stay readable.
 */
export function nameForEllipsis(name: string, keep = 8): { head: string; tail: string } {
  const dot = name.lastIndexOf('.');
  const stemEnd = dot > 0 ? dot : name.length;
  const cut = Math.max(0, stemEnd - keep);
  // A short name has nothing worth cutting.
  if (cut < 4) return { head: name, tail: '' };
  return { head: name.slice(0, cut), tail: name.slice(cut) };
}

/** Whole percent saved, halves rounded up; negative when the output grew. */
export function savingsPercent(inputSize: number, outputSize: number): number {
  if (inputSize === 0) return 0;
  return Math.round(((inputSize - outputSize) / inputSize) * 100);
}

/** How an output's size compares with its source's, as the result screens word it. */
export interface SizeChange {
  larger: boolean;
  /** Whole percent smaller, or larger when `larger`. */
  percent: number;
}

/**
 * A saving never reads 100 % while bytes remain, and an output that grew reads as larger,
 * by at least 1 %, rather than as a negative saving.
 */
export function sizeChange(inputSize: number, outputSize: number): SizeChange {
  if (inputSize > 0 && outputSize > inputSize) {
    const percent = Math.round(((outputSize - inputSize) / inputSize) * 100);
    return { larger: true, percent: Math.max(1, percent) };
  }
  const saved = savingsPercent(inputSize, outputSize);
  return { larger: false, percent: outputSize > 0 ? Math.min(99, saved) : saved };
}
