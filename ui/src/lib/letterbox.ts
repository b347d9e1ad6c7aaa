// When a detected picture rectangle is worth cropping to.
import type { CropRect } from './types';

/** The detector rounds its rectangle to 16 px, so a frame without bars can come back that much smaller. */
const DETECTOR_ROUNDING = 16;

/** Whether `rect` cuts real bars off a `width` × `height` source, not just the detector's rounding. */
export function worthCropping(rect: CropRect, width: number, height: number): boolean {
  return width - rect.w > DETECTOR_ROUNDING || height - rect.h > DETECTOR_ROUNDING;
}
