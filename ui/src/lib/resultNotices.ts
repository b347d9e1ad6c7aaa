// What a finished job tells beyond its sizes: the video is whole, but the source ended early
// or its poster frame could not be saved. Single and bulk mode show the same notices.
import { formatDuration } from './format';
import type { CompressResult } from './types';

type Translate = (key: string, params?: Record<string, unknown>) => string;

export interface ResultNotice {
  /** The sentence for the result view. */
  text: string;
  /** The short form for a row of the bulk lists. */
  short: string;
  /** The native side's reason, in English, where there is one. */
  detail: string | null;
}

export function resultNotices(result: CompressResult, t: Translate): ResultNotice[] {
  const notices: ResultNotice[] = [];
  const endedAt = result.endedEarlyAt ?? 0;
  if (endedAt > 0) {
    const time = formatDuration(endedAt);
    notices.push({
      text: t('result.endedEarly', { time, total: formatDuration(result.expectedDuration ?? 0) }),
      short: t('bulk.endedEarlyShort', { time }),
      detail: null,
    });
  }
  if (result.posterError) {
    notices.push({
      text: t('result.noPoster'),
      short: t('bulk.noPosterShort'),
      detail: result.posterError,
    });
  }
  return notices;
}
