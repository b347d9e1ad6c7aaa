// The record "Squeeze It!" sends: the panel's values, the fixed encoder choices and the
// editor's ten fields, with the keys in the native record's field order.
import type { CompressValues } from './compressionRules';
import type { CompressSettings, EditorSettings, VideoInfo } from './types';

export const ENCODER_PRESET = 'slow';
export const AUDIO_BITRATE = '128k';

/** A cap only where it lowers the rate: 30 on a 29.97 fps source, or any cap on 0 fps, is none. */
export function effectiveMaxFps(maxFps: number, sourceFps: number): number {
  return maxFps > 0 && maxFps < sourceFps ? maxFps : 0;
}

/** The encoder's speed preset and the audio rate; bulk mode names its own. */
export interface EncoderChoices {
  preset: string;
  audioBitrate: string;
}

const SINGLE_FILE: EncoderChoices = { preset: ENCODER_PRESET, audioBitrate: AUDIO_BITRATE };

/** Nothing trimmed, cropped or stamped. */
export const NO_EDITS: EditorSettings = {
  trimStart: 0,
  trimEnd: 0,
  cropW: 0,
  cropH: 0,
  cropX: 0,
  cropY: 0,
  watermarkPath: '',
  watermarkPosition: '',
  watermarkOpacity: 0,
  watermarkScale: 0,
};

export function buildCompressSettings(
  meta: Pick<VideoInfo, 'filePath' | 'fps'>,
  outputPath: string,
  values: CompressValues,
  editor: EditorSettings,
  encoder: EncoderChoices = SINGLE_FILE,
): CompressSettings {
  return {
    inputPath: meta.filePath,
    outputPath,
    width: values.width,
    crf: values.crf,
    preset: encoder.preset,
    keepAudio: values.keepAudio,
    audioBitrate: encoder.audioBitrate,
    maxFps: effectiveMaxFps(values.maxFps, meta.fps),
    trimStart: editor.trimStart,
    trimEnd: editor.trimEnd,
    cropW: editor.cropW,
    cropH: editor.cropH,
    cropX: editor.cropX,
    cropY: editor.cropY,
    watermarkPath: editor.watermarkPath,
    watermarkPosition: editor.watermarkPosition,
    watermarkOpacity: editor.watermarkOpacity,
    watermarkScale: editor.watermarkScale,
  };
}
