// The poster's box in both editors: the source's aspect ratio on screen, at most 320 pixels
// tall. Overlays are placed in shares of the stored size, which are the same shares of the box.
import type { CropRect } from './types';

export const POSTER_MAX_HEIGHT = 320;

export function posterBoxStyle(width: number, height: number): string {
  const ratio = width > 0 && height > 0 ? width / height : 16 / 9;
  return `aspect-ratio: ${ratio}; width: min(100%, ${POSTER_MAX_HEIGHT * ratio}px);`;
}

/** The crop rectangle in percent of the source size, for absolutely placed overlays. */
export function cropPercent(crop: CropRect, width: number, height: number) {
  const ofWidth = (v: number) => (width > 0 ? (v / width) * 100 : 0);
  const ofHeight = (v: number) => (height > 0 ? (v / height) * 100 : 0);
  return {
    left: ofWidth(crop.x),
    top: ofHeight(crop.y),
    width: ofWidth(crop.w),
    height: ofHeight(crop.h),
  };
}
