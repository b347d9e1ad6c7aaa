// The crop editor's arithmetic: pointer positions on the drawn poster to source pixels, the
// drawn and moved rectangle, and the clamps of the number fields. The encoder needs even sizes.
import type { CropRect } from './types';

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

/** Rounded down to an even number. */
export const even = (value: number) => Math.floor(value / 2) * 2;

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

export const isCropSet = (crop: CropRect) => crop.w > 0 && crop.h > 0;

/** The source pixel under a pointer; the drawn box keeps the source's aspect ratio. */
export function pointToSource(
  clientX: number,
  clientY: number,
  box: Pick<DOMRect, 'left' | 'top' | 'width' | 'height'>,
  source: Size,
): Point {
  const fx = box.width > 0 ? clamp((clientX - box.left) / box.width, 0, 1) : 0;
  const fy = box.height > 0 ? clamp((clientY - box.top) / box.height, 0, 1) : 0;
  return { x: Math.round(fx * source.width), y: Math.round(fy * source.height) };
}

/** Edges included. */
export const containsPoint = (crop: CropRect, p: Point) =>
  p.x >= crop.x && p.x <= crop.x + crop.w && p.y >= crop.y && p.y <= crop.y + crop.h;

/** The rectangle drawn from the anchor to the pointer, in either direction. */
export function drawnCrop(anchor: Point, p: Point, source: Size): CropRect {
  const x0 = Math.min(anchor.x, p.x);
  const y0 = Math.min(anchor.y, p.y);
  const x1 = Math.max(anchor.x, p.x);
  const y1 = Math.max(anchor.y, p.y);
  return {
    x: even(x0),
    y: even(y0),
    w: even(Math.min(x1 - x0, source.width - even(x0))),
    h: even(Math.min(y1 - y0, source.height - even(y0))),
  };
}

/** The crop of the gesture's start moved by the pointer's offset, held inside the frame. */
export function movedCrop(start: CropRect, anchor: Point, p: Point, source: Size): CropRect {
  return {
    ...start,
    x: even(clamp(start.x + p.x - anchor.x, 0, source.width - start.w)),
    y: even(clamp(start.y + p.y - anchor.y, 0, source.height - start.h)),
  };
}

/** A drawn rectangle smaller than this both ways is taken as a click and clears the crop. */
export const isClickSized = (crop: CropRect) => crop.w < 10 && crop.h < 10;

/**
 * The smallest side of a picture the encoder takes, for the crop and for the scaled output:
 * x264 in 4:2:0 takes any even size down to 2 × 2 (the output width is held at the crop's),
 * so only a side that rounds to 0 cannot be encoded.
 */
export const MIN_PICTURE_SIDE = 2;

/** A crop side that is given (not 0) but too short to encode. */
export const isTooShortSide = (side: number) => side > 0 && side < MIN_PICTURE_SIDE;

/** Whether a rectangle is too small to be used as the crop; a 0 side counts as too short. */
export const isTooSmallToEncode = (crop: CropRect) =>
  crop.w < MIN_PICTURE_SIDE || crop.h < MIN_PICTURE_SIDE;

/** The picture every later step works on: the crop when one is set, else the whole frame. */
export const croppedFrame = (source: Size, crop: CropRect): Size =>
  isCropSet(crop) ? { width: crop.w, height: crop.h } : source;

/** The value a number field sets, from its typed integer. */
export function cropFieldValue(
  field: 'w' | 'h' | 'x' | 'y',
  value: number,
  crop: CropRect,
  source: Size,
): number {
  switch (field) {
    case 'w':
      return even(Math.min(value, source.width));
    case 'h':
      return even(Math.min(value, source.height));
    // An unset size counts as 2, so an origin always leaves room for the smallest crop.
    case 'x':
      return even(Math.min(value, source.width - (crop.w || 2)));
    case 'y':
      return even(Math.min(value, source.height - (crop.h || 2)));
  }
}
