// The picture's shape on screen, and the size the output comes out at. A pixel need not be
// square: DV and DVD video store 720 columns for a 4:3 or a 16:9 picture. The output has square
// pixels at the shape the source shows, so the page counts widths in columns on screen, while
// crop rectangles stay in the stored pixels FFmpeg crops. Sizes are rounded as the native
// argument builder and FFmpeg's scaler round them, so the size shown is the size made.
import type { Size } from './cropRect';
import { evenScaledHeight } from './format';
import type { VideoInfo } from './types';

/** The shape of one pixel, width to height, reduced. */
export interface PixelShape {
  num: number;
  den: number;
}

export const SQUARE: PixelShape = { num: 1, den: 1 };

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

/**
 * The pixel's shape from the display aspect ratio the probe gives and the stored size. Square
 * when there is no ratio, and beyond 4:1 either way, which is a broken tag the native side
 * ignores too.
 */
export function pixelShape(meta: Pick<VideoInfo, 'width' | 'height' | 'aspectRatio'>): PixelShape {
  const ratio = /^(\d+):(\d+)$/.exec(meta.aspectRatio);
  if (!ratio || meta.width <= 0 || meta.height <= 0) return SQUARE;
  const num = Number(ratio[1]) * meta.height;
  const den = Number(ratio[2]) * meta.width;
  if (num === 0 || den === 0 || num > 4 * den || den > 4 * num) return SQUARE;
  const g = gcd(num, den);
  return { num: num / g, den: den / g };
}

/** Columns on screen of `stored` columns, rounded; at least 1. */
export const displayWidth = (stored: number, shape: PixelShape): number =>
  Math.max(1, Math.round((stored * shape.num) / shape.den));

/** A frame of stored pixels as it shows: its width on screen, its own height. */
export const displaySize = (frame: Size, shape: PixelShape): Size => ({
  width: displayWidth(frame.width, shape),
  height: frame.height,
});

/** The probed video's size on screen. */
export const shownSize = (meta: Pick<VideoInfo, 'width' | 'height' | 'aspectRatio'>): Size =>
  displaySize({ width: meta.width, height: meta.height }, pixelShape(meta));

/** The encoder's width for a chosen one: even, 1 giving 2. */
export const evenWidth = (width: number): number => (width === 1 ? 2 : width - (width % 2));

/**
 * The output's size for the chosen `width` (columns on screen, already within the frame) of a
 * frame `frame` stored pixels big: the width made even, the height at the frame's shape on
 * screen, rounded to the nearest even number.
 */
export function outputSize(width: number, frame: Size, shape: PixelShape): Size {
  const w = evenWidth(width);
  if (frame.width <= 0 || frame.height <= 0) return { width: w, height: 0 };
  return {
    width: w,
    height: evenScaledHeight(w, frame.width * shape.num, frame.height * shape.den),
  };
}
