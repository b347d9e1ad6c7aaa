// The video being loaded into the single-file workspace.
import { AnalyticsEvent, trackEvent } from '../lib/analytics';
import { invokeProbeVideo } from '../lib/commands';
import { failureText } from '../lib/errors';
import { reportError } from '../lib/errorReporting';
import type { VideoInfo } from '../lib/types';

export class ProbeStore {
  videoMeta = $state.raw<VideoInfo | null>(null);
  isLoading = $state(false);
  error = $state<string | null>(null);

  /** Counts the loads asked for; `reset` counts too, so an answer the user left lands nowhere. */
  #loads = 0;

  /**
   * Probes one file; never fails to its caller. Answers the file's `VideoInfo`, or null when
   * the probe failed or a later load or a reset has taken its place.
   */
  async loadVideo(path: string): Promise<VideoInfo | null> {
    const load = ++this.#loads;
    const current = () => this.#loads === load;
    this.isLoading = true;
    this.error = null;
    this.videoMeta = null;
    try {
      const info = await invokeProbeVideo(path);
      if (!current()) return null;
      this.videoMeta = info;
      trackEvent(AnalyticsEvent.FILE_SELECTED, {
        codec: info.codec,
        width: info.width,
        height: info.height,
      });
      return info;
    } catch (failure) {
      if (!current()) return null;
      this.error = `Failed to load video: ${failureText(failure)}`;
      reportError(failure, { context: 'probeVideo', path });
      return null;
    } finally {
      if (current()) this.isLoading = false;
    }
  }

  reset(): void {
    this.#loads++;
    this.videoMeta = null;
    this.isLoading = false;
    this.error = null;
  }
}

export const probeStore = new ProbeStore();
