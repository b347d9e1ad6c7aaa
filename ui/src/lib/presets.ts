// The compression presets, the accepted video types and the output-size estimate.

export interface CompressionPreset {
  /** Identifier, also kept in the remembered compression settings. */
  name: string;
  /** Button text, the same in every language. */
  label: string;
  crf: number;
  /** Output width in pixels; null keeps the source width. */
  width: number | null;
  keepAudio: boolean;
  /** Frame-rate cap; 0 keeps the source rate. */
  maxFps: number;
  /** English description; the panels show the translation under `descriptionKey`. */
  description: string;
  descriptionKey: string;
}

export const PRESETS: readonly CompressionPreset[] = [
  {
    name: 'web',
    label: 'Web',
    crf: 23,
    width: 900,
    keepAudio: true,
    maxFps: 30,
    description: 'Balanced quality & size for web',
    descriptionKey: 'compress.presetDescWeb',
  },
  {
    name: 'video-gif',
    label: 'Video-GIF',
    crf: 28,
    width: 720,
    keepAudio: false,
    maxFps: 30,
    description: 'Silent loops, hero sections',
    descriptionKey: 'compress.presetDescVideoGif',
  },
  {
    name: 'ultra',
    label: 'Smallest',
    crf: 32,
    width: 480,
    keepAudio: false,
    maxFps: 24,
    description: 'Maximum compression',
    descriptionKey: 'compress.presetDescUltra',
  },
  {
    name: 'hq',
    label: 'HQ',
    crf: 18,
    width: null,
    keepAudio: true,
    maxFps: 0,
    description: 'High quality, moderate size',
    descriptionKey: 'compress.presetDescHq',
  },
  {
    name: 'custom',
    label: 'Custom',
    crf: 23,
    width: null,
    keepAudio: true,
    maxFps: 0,
    description: 'Full control',
    descriptionKey: 'compress.presetDescCustom',
  },
];

export const DEFAULT_PRESET = 'web';

/** Lower case, without dots, in the order the unsupported-file message lists them. */
export const VIDEO_EXTENSIONS: readonly string[] = ['mp4', 'mov', 'avi', 'mkv', 'webm', 'gif'];

const VIDEO_BITS_PER_SECOND = 2_200_000;
const AUDIO_BITS_PER_SECOND = 128_000;

/**
 * Estimated output size in whole bytes, never more than the input file. The bitrate and the
 * source width are accepted for the callers' convenience but do not enter the estimate.
 */
export function estimateOutputSize(
  fileSize: number,
  _bitrate: number,
  duration: number,
  crf: number,
  width: number,
  _sourceWidth: number,
  keepAudio = true,
  maxFps = 0,
  sourceFps = 30,
): number {
  const widthFactor = Math.pow(width / 1080, 1.5);
  const crfFactor = Math.pow(2, (23 - crf) / 6);
  const fps = maxFps > 0 && maxFps < sourceFps ? maxFps : sourceFps;
  const fpsRatio = fps / Math.max(sourceFps, 1);
  let bitsPerSecond = VIDEO_BITS_PER_SECOND * widthFactor * crfFactor * fpsRatio;
  if (keepAudio) bitsPerSecond += AUDIO_BITS_PER_SECOND;
  const bytes = (bitsPerSecond * duration) / 8;
  return Math.round(Math.min(bytes, fileSize));
}

/** Translation key of the quality label for a CRF value; each bound belongs to the band below. */
export function qualityLabelKey(crf: number): string {
  if (crf <= 20) return 'compress.highQuality';
  if (crf <= 24) return 'compress.balanced';
  if (crf <= 28) return 'compress.compact';
  if (crf <= 32) return 'compress.small';
  return 'compress.smallest';
}
