// One wrapper per native media or path command: the argument keys and the page's defaults.
import { invoke } from './bridge';
import type { CompressResult, CompressSettings, CropRect, VideoInfo } from './types';

export const COMPRESS_PROGRESS_EVENT = 'compress-progress';

/** `set` names the bulk set the file belongs to: its probes wait behind a single file's. */
export const invokeProbeVideo = (path: string, set?: string) =>
  invoke<VideoInfo>('probe_video', set === undefined ? { path } : { path, set });

/** Drops the probes of a bulk set that have not started; they answer with an error. */
export const invokeDropProbes = (set: string) => invoke<null>('drop_probes', { set });

export const invokeCompressVideo = (settings: CompressSettings) =>
  invoke<CompressResult>('compress_video', { settings });

export const invokeCancelCompression = () => invoke<null>('cancel_compression', {});

export const invokeGetOutputPath = (inputPath: string, suffix = 'squeezed') =>
  invoke<string>('get_output_path', { inputPath, suffix });

/** PNG data addresses of `count` frames spread over the video. */
export const invokeExtractThumbnails = (path: string, count = 20, width = 160) =>
  invoke<string[]>('extract_thumbnails', { path, count, width });

/** One PNG data address of the frame at `timestamp` seconds. */
export const invokeExtractFrameAt = (path: string, timestamp: number, width = 320) =>
  invoke<string>('extract_frame_at', { path, timestamp, width });

export const invokeDetectCrop = (path: string) => invoke<CropRect>('detect_crop', { path });
