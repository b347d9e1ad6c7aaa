// Whether a picture area found by `detect_crop` holds real bars worth cropping away.
import type { CropRect } from './types';

/** The detector rounds the area's width and height down to a multiple of this. */
export const DETECTION_ROUNDING = 16;

/**
 * The crop that removes the bars the detector found, or null when it found none. A side
 * shortened by less than the rounding lost only rounding, not bars, so it keeps its full
 * length: a bar-less 1920 × 1080 frame answered as 1920 × 1072 is not cropped, and a
 * pillarboxed one keeps all 1080 rows while losing its side bars.
 */
export function letterboxCrop(rect: CropRect, width: number, height: number): CropRect | null {
  const fits = rect.w > 0 && rect.h > 0 && rect.x + rect.w <= width && rect.y + rect.h <= height;
  if (!fits) return null;
  const barsAcross = width - rect.w >= DETECTION_ROUNDING;
  const barsDown = height - rect.h >= DETECTION_ROUNDING;
  if (!barsAcross && !barsDown) return null;
  return {
    w: barsAcross ? rect.w : width,
    h: barsDown ? rect.h : height,
    x: barsAcross ? rect.x : 0,
    y: barsDown ? rect.y : 0,
  };
}

/** True when `letterboxCrop` would crop. */
export function worthCropping(rect: CropRect, width: number, height: number): boolean {
  return letterboxCrop(rect, width, height) !== null;
}
