// Records that cross between the page and the native side, with the native side's keys.

/** What `probe_video` answers about one file. */
export interface VideoInfo {
  width: number;
  height: number;
  duration: number;
  codec: string;
  fps: number;
  /** kbit/s */
  bitrate: number;
  hasAudio: boolean;
  fileSize: number;
  aspectRatio: string;
  filePath: string;
  fileName: string;
}

/** One compression job; the page always sends all eighteen keys. */
export interface CompressSettings {
  inputPath: string;
  outputPath: string;
  width: number;
  crf: number;
  /** The encoder's speed preset ("slow", "medium"), not the name of a page preset. */
  preset: string;
  keepAudio: boolean;
  audioBitrate: string;
  maxFps: number;
  trimStart: number;
  trimEnd: number;
  cropW: number;
  cropH: number;
  cropX: number;
  cropY: number;
  watermarkPath: string;
  watermarkPosition: string;
  watermarkOpacity: number;
  watermarkScale: number;
}

/** The editor's part of `CompressSettings`, as the editor store's `getSettings` gives it. */
export type EditorSettings = Pick<
  CompressSettings,
  | 'trimStart'
  | 'trimEnd'
  | 'cropW'
  | 'cropH'
  | 'cropX'
  | 'cropY'
  | 'watermarkPath'
  | 'watermarkPosition'
  | 'watermarkOpacity'
  | 'watermarkScale'
>;

/** The payload of `compress-progress`. */
export interface CompressProgress {
  percent: number;
  currentTime: number;
  fps: number;
  speed: string;
  estimatedSize: number;
}

/** What `compress_video` answers when the job has finished. */
export interface CompressResult {
  outputPath: string;
  /** The poster frame beside the output; empty when it could not be written. */
  posterPath: string;
  outputSize: number;
  inputSize: number;
  duration: number;
  /** Why there is no poster frame (in English, from the native side); empty with one. */
  posterError?: string;
  /** Seconds into the source where it ended, when that was well before the span asked for. */
  endedEarlyAt?: number;
  /** Seconds of the source the output should cover; 0 when unknown. */
  expectedDuration?: number;
}

/** The picture inside black borders, as `detect_crop` finds it. */
export interface CropRect {
  w: number;
  h: number;
  x: number;
  y: number;
}
