// Where the watermark preview sits inside its area (the crop rectangle or the whole picture),
// as CSS offsets: percentages of left and right follow the area's width, of top and bottom
// its height, which gives the 4 % margins of each axis.
const MARGIN = '4%';

export interface Placement {
  left?: string;
  right?: string;
  top?: string;
  bottom?: string;
  transform?: string;
}

type Side = 'start' | 'middle' | 'end';

/** Vertical then horizontal side of each position name. */
const SIDES: Record<string, [Side, Side]> = {
  'top-left': ['start', 'start'],
  'top-center': ['start', 'middle'],
  'top-right': ['start', 'end'],
  'center-left': ['middle', 'start'],
  center: ['middle', 'middle'],
  'center-right': ['middle', 'end'],
  'bottom-left': ['end', 'start'],
  'bottom-center': ['end', 'middle'],
  'bottom-right': ['end', 'end'],
};

export function watermarkPlacement(position: string): Placement {
  // An unknown name is drawn where the default puts it.
  const [vertical, horizontal] = Object.hasOwn(SIDES, position)
    ? SIDES[position]
    : SIDES['bottom-right'];
  const placement: Placement = {};
  if (horizontal === 'start') placement.left = MARGIN;
  else if (horizontal === 'end') placement.right = MARGIN;
  else placement.left = '50%';
  if (vertical === 'start') placement.top = MARGIN;
  else if (vertical === 'end') placement.bottom = MARGIN;
  else placement.top = '50%';
  const shiftX = horizontal === 'middle' ? '-50%' : '0';
  const shiftY = vertical === 'middle' ? '-50%' : '0';
  if (horizontal === 'middle' || vertical === 'middle') {
    placement.transform = `translate(${shiftX}, ${shiftY})`;
  }
  return placement;
}
