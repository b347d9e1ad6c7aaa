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

  /** Probes one file; never fails to its caller. */
  async loadVideo(path: string): Promise<void> {
    this.isLoading = true;
    this.error = null;
    this.videoMeta = null;
    try {
      const info = await invokeProbeVideo(path);
      this.videoMeta = info;
      trackEvent(AnalyticsEvent.FILE_SELECTED, {
        codec: info.codec,
        width: info.width,
        height: info.height,
      });
    } catch (failure) {
      this.error = `Failed to load video: ${failureText(failure)}`;
      reportError(failure, { context: 'probeVideo', path });
    } finally {
      this.isLoading = false;
    }
  }

  reset(): void {
    this.videoMeta = null;
    this.isLoading = false;
    this.error = null;
  }
}

export const probeStore = new ProbeStore();
