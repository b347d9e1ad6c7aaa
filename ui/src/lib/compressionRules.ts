// The single-file compression panel's rules: its start values, the width chips and snap, and
// how each control changes the values and the selected preset. The width choices follow the
// frame, the picture that is scaled: the crop when one is set, else the whole source. The
// values keep the width chosen for the whole source, and the frame caps what is shown and
// sent, so a preset's width comes back when the crop goes.
import { MIN_PICTURE_SIDE, type Size } from './cropRect';
import { DEFAULT_PRESET, PRESETS, type CompressionPreset } from './presets';
import type { SavedCompression } from '../stores/settings.svelte';

/** What the panel holds; also the shape of the remembered values, in their stored order. */
export interface PanelValues {
  preset: string;
  crf: number;
  width: number;
  keepAudio: boolean;
  maxFps: number;
}

/** What "Squeeze It!" takes from the panel. */
export interface CompressValues {
  width: number;
  crf: number;
  keepAudio: boolean;
  maxFps: number;
}

export const CUSTOM_PRESET = 'custom';
export const STANDARD_WIDTHS: readonly number[] = [
  360, 480, 720, 900, 1280, 1440, 1680, 1920, 2560, 3840,
];
export const FRAME_RATE_CAPS: readonly number[] = [0, 24, 25, 30, 60];
export const WIDTH_STEP = 10;
export const CRF_MIN = 18;
export const CRF_MAX = 35;
const SNAP_DISTANCE = 20;
const SLIDER_FLOOR = 240;

export const findPreset = (name: string): CompressionPreset | undefined =>
  PRESETS.find((p) => p.name === name);

/**
 * The narrowest width offered: 240, or the frame's own when it is narrower, raised where a
 * flat frame would otherwise come out less than a macroblock tall.
 */
export function sliderMinimum(frame: Size): number {
  const floor = Math.min(SLIDER_FLOOR, frame.width);
  if (frame.height <= 0) return floor;
  const tallEnough = Math.ceil((MIN_PICTURE_SIDE * frame.width) / frame.height);
  return Math.min(frame.width, Math.max(floor, tallEnough));
}

/** The standard widths the frame offers, then the frame's own width, ascending. */
export function widthChips(frame: Size): number[] {
  const minimum = sliderMinimum(frame);
  return [...STANDARD_WIDTHS.filter((w) => w >= minimum && w < frame.width), frame.width];
}

/**
 * The values as the frame allows them: never wider than it. A narrower width (a remembered
 * one below the slider's minimum) is sent as it is.
 */
export function fittedValues(values: PanelValues, frame: Size): PanelValues {
  const width = Math.min(frame.width, values.width);
  return width === values.width ? values : { ...values, width };
}

/**
 * The width an arrow key moves to: the next width up or down among the slider's minimum and
 * the chips. Steps of the slider itself would snap back to the chip they left.
 */
export function steppedWidth(width: number, frame: Size, up: boolean): number {
  const stops = [...new Set([sliderMinimum(frame), ...widthChips(frame)])];
  const next = up
    ? stops.find((stop) => stop > width)
    : stops.reverse().find((stop) => stop < width);
  return next ?? width;
}

/** The first chip, in ascending order, within 20 pixels of the value; else the value. */
export function snapWidth(value: number, chips: readonly number[]): number {
  return chips.find((chip) => Math.abs(chip - value) <= SNAP_DISTANCE) ?? value;
}

/** The width a preset gives on this source: its own when the source is that wide. */
function appliedWidth(preset: CompressionPreset, sourceWidth: number): number {
  return preset.width !== null && preset.width <= sourceWidth ? preset.width : sourceWidth;
}

/** The values of a preset other than `custom`, on this source. */
function presetValues(preset: CompressionPreset, sourceWidth: number): PanelValues {
  return {
    preset: preset.name,
    crf: preset.crf,
    width: appliedWidth(preset, sourceWidth),
    keepAudio: preset.keepAudio,
    maxFps: preset.maxFps,
  };
}

export function startValues(sourceWidth: number): PanelValues {
  return presetValues(findPreset(DEFAULT_PRESET)!, sourceWidth);
}

/** The remembered values, with a width the new source cannot give replaced by its own. */
export function restoredValues(saved: SavedCompression, sourceWidth: number): PanelValues {
  return {
    preset: saved.preset ?? DEFAULT_PRESET,
    crf: saved.crf,
    width: saved.width <= sourceWidth ? saved.width : sourceWidth,
    keepAudio: saved.keepAudio,
    maxFps: saved.maxFps,
  };
}

export function choosePreset(values: PanelValues, name: string, sourceWidth: number): PanelValues {
  const preset = findPreset(name);
  if (!preset || preset.name === CUSTOM_PRESET) return { ...values, preset: name };
  return presetValues(preset, sourceWidth);
}

/** From the slider or a chip: snapped to a chip, and `custom` unless it is the preset's own. */
export function changeWidth(values: PanelValues, raw: number, frame: Size): PanelValues {
  const width = snapWidth(Math.trunc(raw), widthChips(frame));
  if (values.preset === CUSTOM_PRESET) return { ...values, width };
  // Compared with the preset's own width, not the one it gave on this source; a preset that
  // stays keeps its values, so its width is whole again when the frame grows back.
  const preset = findPreset(values.preset);
  const own = preset ? (preset.width ?? frame.width) : undefined;
  return own === width ? values : { ...values, width, preset: CUSTOM_PRESET };
}

/** Any move of the quality slider leaves the preset, even back to its value. */
export function changeCrf(values: PanelValues, crf: number): PanelValues {
  return { ...values, crf, preset: CUSTOM_PRESET };
}

export function changeMaxFps(values: PanelValues, maxFps: number): PanelValues {
  const next = { ...values, maxFps };
  if (values.preset === CUSTOM_PRESET) return next;
  return findPreset(values.preset)?.maxFps === maxFps ? next : { ...next, preset: CUSTOM_PRESET };
}

export function toggleAudio(values: PanelValues): PanelValues {
  return { ...values, keepAudio: !values.keepAudio, preset: CUSTOM_PRESET };
}

export const compressValues = (values: PanelValues): CompressValues => ({
  width: values.width,
  crf: values.crf,
  keepAudio: values.keepAudio,
  maxFps: values.maxFps,
});

export const savedFrom = (values: PanelValues): SavedCompression => ({
  preset: values.preset,
  crf: values.crf,
  width: values.width,
  keepAudio: values.keepAudio,
  maxFps: values.maxFps,
});
