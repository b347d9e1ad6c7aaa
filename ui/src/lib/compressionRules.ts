// The single-file compression panel's rules: its start values, the width chips and snap, and
// how each control changes the values and the selected preset.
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

/** The standard widths below the source, then the source width itself, ascending. */
export function widthChips(sourceWidth: number): number[] {
  return [...STANDARD_WIDTHS.filter((w) => w < sourceWidth), sourceWidth];
}

export const sliderMinimum = (sourceWidth: number): number => Math.min(SLIDER_FLOOR, sourceWidth);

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
export function changeWidth(values: PanelValues, raw: number, sourceWidth: number): PanelValues {
  const width = snapWidth(Math.trunc(raw), widthChips(sourceWidth));
  const next = { ...values, width };
  if (values.preset === CUSTOM_PRESET) return next;
  // Compared with the preset's own width, not the one it gave on this source.
  const preset = findPreset(values.preset);
  const own = preset ? (preset.width ?? sourceWidth) : undefined;
  return own === width ? next : { ...next, preset: CUSTOM_PRESET };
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
