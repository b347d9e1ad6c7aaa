// The kept time range of the trim editor and every clamp its handles and fields apply.
// `trimEnd` 0 stands for the end of the video.

/** The smallest kept length, so the start always stays before the end. */
const MIN_LENGTH = 0.1;

export interface TrimRange {
  trimStart: number;
  trimEnd: number;
}

export interface TrimSource {
  duration: number;
  /** Frames per second; 0 when unknown. */
  fps: number;
}

export const frameRate = (source: TrimSource) => (source.fps > 0 ? source.fps : 30);

export const rangeEnd = (range: TrimRange, source: TrimSource) =>
  range.trimEnd > 0 ? range.trimEnd : source.duration;

/** What the editor shows for a range: handle positions in percent, length and frames. */
export function describeRange(range: TrimRange, source: TrimSource) {
  const rate = frameRate(source);
  const end = rangeEnd(range, source);
  const length = Math.max(0, end - range.trimStart);
  const hasDuration = source.duration > 0;
  return {
    rate,
    end,
    length,
    startPercent: hasDuration ? (range.trimStart / source.duration) * 100 : 0,
    endPercent: hasDuration ? (end / source.duration) * 100 : 100,
    totalFrames: Math.floor(source.duration * rate),
    startFrame: Math.round(range.trimStart * rate),
    endFrame: Math.round(end * rate),
    lengthFrames: Math.round(length * rate),
  };
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

/** The start for a typed time: not below 0, and before the end. */
export const startForTime = (t: number, range: TrimRange, source: TrimSource) =>
  Math.max(0, Math.min(t, rangeEnd(range, source) - MIN_LENGTH));

/** The end for a typed time; one within 0.05 s of the duration means the end of the video. */
export function endForTime(t: number, range: TrimRange, source: TrimSource): number {
  if (t >= source.duration - 0.05) return 0;
  return Math.max(range.trimStart + MIN_LENGTH, Math.min(t, source.duration));
}

export const startForFrame = (n: number, range: TrimRange, source: TrimSource) =>
  startForTime(n / frameRate(source), range, source);

/** The end for a typed frame; the last frame or beyond means the end of the video. */
export function endForFrame(n: number, range: TrimRange, source: TrimSource): number {
  if (n >= describeRange(range, source).totalFrames - 1) return 0;
  return Math.max(range.trimStart + MIN_LENGTH, Math.min(n / frameRate(source), source.duration));
}

/** Percent of the strip's width under a pointer, held within 0 to 100. */
export const stripPercent = (clientX: number, left: number, width: number) =>
  width > 0 ? clamp(((clientX - left) / width) * 100, 0, 100) : 0;

/** The start while its handle is dragged to `percent` of the strip. */
export const startForDrag = (percent: number, range: TrimRange, source: TrimSource) =>
  Math.max(0, Math.min((percent / 100) * source.duration, rangeEnd(range, source) - MIN_LENGTH));

/** The end while its handle is dragged; the last half percent snaps to the end of the video. */
export function endForDrag(percent: number, range: TrimRange, source: TrimSource): number {
  if (percent >= 99.5) return 0;
  return Math.max((percent / 100) * source.duration, range.trimStart + MIN_LENGTH);
}

/** What a handle's keys do: an arrow moves one frame, a page key one second. */
const KEY_MOVES: Record<string, { frames?: number; seconds?: number }> = {
  ArrowRight: { frames: 1 },
  ArrowUp: { frames: 1 },
  ArrowLeft: { frames: -1 },
  ArrowDown: { frames: -1 },
  PageUp: { seconds: 1 },
  PageDown: { seconds: -1 },
};

/**
 * The new start or end (0 for the end of the video) for a key on a handle: arrows by one
 * frame, PageUp and PageDown by a second, Home and End to the ends, held within the range's
 * limits as a drag is; null for any other key.
 */
export function trimForKey(
  key: string,
  handle: 'start' | 'end',
  range: TrimRange,
  source: TrimSource,
): number | null {
  const rate = frameRate(source);
  const now = handle === 'start' ? range.trimStart : rangeEnd(range, source);
  let target: number;
  if (key === 'Home') target = 0;
  else if (key === 'End') target = source.duration;
  else if (Object.hasOwn(KEY_MOVES, key)) {
    const { frames = 0, seconds = 0 } = KEY_MOVES[key];
    // Counted on the frame grid, so repeated steps never drift between frames.
    target = (Math.round(now * rate) + frames) / rate + seconds;
  } else return null;
  if (handle === 'start') return startForTime(target, range, source);
  // The drag's snap to the end would hold a handle one frame from it there.
  if (target >= source.duration) return 0;
  return Math.max(range.trimStart + MIN_LENGTH, target);
}
