// One single-file compression job with its live progress.
import { AnalyticsEvent, trackEvent } from '../lib/analytics';
import { listen, type UnlistenFn } from '../lib/bridge';
import {
  COMPRESS_PROGRESS_EVENT,
  invokeCancelCompression,
  invokeCompressVideo,
} from '../lib/commands';
import { failureText } from '../lib/errors';
import { reportError } from '../lib/errorReporting';
import type { CompressProgress, CompressResult, CompressSettings } from '../lib/types';

/** The native answer to a job stopped by `cancel_compression`: an outcome, not a failure. */
export const CANCELLED = 'Cancelled';

export class CompressionStore {
  progress = $state.raw<CompressProgress | null>(null);
  isCompressing = $state(false);
  result = $state.raw<CompressResult | null>(null);
  error = $state<string | null>(null);

  #unlisten: UnlistenFn | null = null;
  /** Counts the jobs started: a cancelled job may settle after the next one has begun. */
  #jobs = 0;
  /** The latest job: whether the user has cancelled it. */
  #job: { cancelled: boolean } | null = null;

  /** Runs one job and completes when it has ended; never fails to its caller. */
  async startCompression(settings: CompressSettings): Promise<void> {
    const job = ++this.#jobs;
    const current = () => this.#jobs === job;
    const state = { cancelled: false };
    this.#job = state;
    this.isCompressing = true;
    this.progress = null;
    this.result = null;
    this.error = null;

    let unlisten: UnlistenFn | null = null;
    try {
      unlisten = await listen<CompressProgress>(COMPRESS_PROGRESS_EVENT, (payload) => {
        // A cancel may land while the subscription is being made; it must not show progress.
        if (current() && this.isCompressing) this.progress = payload;
      });
      if (current() && this.isCompressing) this.#unlisten = unlisten;
      else unlisten();
    } catch (failure) {
      console.error('Failed to set up progress listener:', failure);
    }

    const props = { preset: settings.preset, crf: settings.crf };
    // Cancelled while the subscription was being made: no job may start after that.
    if (state.cancelled) return;
    trackEvent(AnalyticsEvent.COMPRESSION_STARTED, props);
    try {
      const result = await invokeCompressVideo(settings);
      if (current()) this.result = result;
      trackEvent(AnalyticsEvent.COMPRESSION_COMPLETED, props);
    } catch (failure) {
      const text = failureText(failure);
      if (text !== CANCELLED) {
        if (current()) this.error = `Compression failed: ${text}`;
        reportError(failure, { context: 'compressVideo', preset: settings.preset });
        trackEvent(AnalyticsEvent.COMPRESSION_FAILED, { error: text });
      }
    } finally {
      if (current()) this.isCompressing = false;
      unlisten?.();
      if (this.#unlisten === unlisten) this.#unlisten = null;
    }
  }

  /** Asks the native side to stop the running job; never fails to its caller. */
  async cancelCompression(): Promise<void> {
    // No payload may reach `progress` once the user has cancelled.
    this.#endSubscription();
    const job = this.#job;
    if (job) job.cancelled = true;
    try {
      // The native side takes the calls in the order they were made, so this reaches the job
      // asked for before it, wherever that job has got to.
      await invokeCancelCompression();
      trackEvent(AnalyticsEvent.COMPRESSION_CANCELLED);
    } catch (failure) {
      console.error('Cancel error:', failure);
    } finally {
      this.isCompressing = false;
      this.progress = null;
      this.#endSubscription();
    }
  }

  /** Back to idle; a running job is not stopped. */
  reset(): void {
    this.progress = null;
    this.isCompressing = false;
    this.result = null;
    this.error = null;
    this.#endSubscription();
  }

  #endSubscription(): void {
    const unlisten = this.#unlisten;
    this.#unlisten = null;
    unlisten?.();
  }
}

export const compressionStore = new CompressionStore();
