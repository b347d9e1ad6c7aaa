// Newer releases of the program: the weekly or forced check, the installer download and what
// the update banner shows of them.
import { AnalyticsEvent, trackEvent } from '../lib/analytics';
import { listen } from '../lib/bridge';
import { failureText } from '../lib/errors';
import {
  DOWNLOAD_UPDATE_PROGRESS_EVENT,
  invokeCheckForUpdates,
  invokeDownloadUpdate,
  type DownloadProgress,
  type UpdateInfo,
} from '../lib/updater';
import { settingsStore } from './settings.svelte';

export const UPDATE_CHECK_INTERVAL_MS = 10080 * 60 * 1000;

export class UpdateStore {
  updateInfo = $state.raw<UpdateInfo | null>(null);
  /** Never set back: a closed or skipped banner stays hidden for the page's life. */
  dismissed = $state(false);
  isChecking = $state(false);
  isDownloading = $state(false);
  downloadPercent = $state(0);
  downloadError = $state<string | null>(null);
  downloadComplete = $state(false);

  showBanner = $derived(
    this.updateInfo !== null && this.updateInfo.updateAvailable && !this.dismissed,
  );

  constructor() {
    // Progress may arrive after the command has answered; it only moves the percentage.
    listen<DownloadProgress>(DOWNLOAD_UPDATE_PROGRESS_EVENT, (progress) => {
      this.downloadPercent = Math.round(progress.percent);
    }).catch((error) => console.warn('[Update] Cannot follow the download progress:', error));
  }

  /** One check at a time; without `force` only when allowed and a week has passed. Never fails. */
  async checkForUpdates(force = false): Promise<void> {
    if (this.isChecking) return;
    if (!force) {
      if (!settingsStore.autoCheckUpdates) return;
      if (Date.now() - settingsStore.lastUpdateCheck < UPDATE_CHECK_INTERVAL_MS) return;
    }
    this.isChecking = true;
    try {
      const info = await invokeCheckForUpdates();
      this.updateInfo = info;
      if (info.updateAvailable && settingsStore.skippedVersion === info.latestVersion)
        this.dismissed = true;
      await settingsStore.saveSettings({ ...settingsStore.current, lastUpdateCheck: Date.now() });
    } catch (error) {
      console.warn('[Update] Check failed:', error);
    } finally {
      this.isChecking = false;
    }
  }

  /** Downloads and starts the offered installer; never fails. */
  async downloadUpdate(): Promise<void> {
    const url = this.updateInfo?.downloadUrl;
    if (!url || this.isDownloading) return;
    this.isDownloading = true;
    this.downloadPercent = 0;
    this.downloadError = null;
    this.downloadComplete = false;
    try {
      await invokeDownloadUpdate(url);
      this.downloadComplete = true;
      trackEvent(AnalyticsEvent.UPDATE_DOWNLOADED, {
        version: this.updateInfo?.latestVersion ?? '',
      });
    } catch (error) {
      this.downloadError = failureText(error);
    } finally {
      this.isDownloading = false;
    }
  }

  dismiss(): void {
    this.dismissed = true;
  }

  /** Hides the offer and remembers its version; a failed save reaches the caller. */
  async skipVersion(): Promise<void> {
    const info = this.updateInfo;
    if (!info) return;
    this.dismissed = true;
    await settingsStore.saveSettings({
      ...settingsStore.current,
      skippedVersion: info.latestVersion,
    });
  }
}

export const updateStore = new UpdateStore();

/** The start-up check: at most once a week and only while automatic checks are on. */
export const runAutoUpdateCheck = (): Promise<void> => updateStore.checkForUpdates();
