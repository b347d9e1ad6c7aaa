// Bulk items in a given state, for the screens' tests.
import type { VideoInfo } from '../lib/types';
import {
  NO_WIDTH_LIMIT,
  type BulkItem,
  type BulkRunOptions,
  type BulkStatus,
} from '../stores/bulk.svelte';

let next = 0;

export function item(
  fileName: string,
  status: BulkStatus,
  {
    width = 1920,
    fileSize = 10_000_000,
    duration = 60,
    result = null as [number, number] | null,
    error = null as string | null,
    progress = 0,
  } = {},
): BulkItem {
  const inputPath = `/v/${fileName}`;
  const meta: VideoInfo | null =
    status === 'probing'
      ? null
      : {
          width,
          height: Math.round((width * 9) / 16),
          duration,
          codec: 'h264',
          fps: 30,
          bitrate: 4000,
          hasAudio: true,
          fileSize,
          aspectRatio: '16:9',
          filePath: inputPath,
          fileName,
        };
  return {
    id: `test-${++next}`,
    inputPath,
    fileName,
    status,
    meta,
    result: result && {
      outputPath: `/out/${fileName}`,
      posterPath: '',
      inputSize: result[0],
      outputSize: result[1],
      duration: 1,
    },
    error,
    progress,
  };
}

/** What the bulk panel hands to a run at its start values, the width limit off. */
export const RUN_OPTIONS: BulkRunOptions = {
  crf: 23,
  width: NO_WIDTH_LIMIT,
  preset: 'slow',
  keepAudio: true,
  audioBitrate: '128k',
  maxFps: 0,
  autoCrop: false,
};
