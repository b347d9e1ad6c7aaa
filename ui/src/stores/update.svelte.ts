// Newer releases of the program: the weekly or forced check, the installer download and what
// the update banner shows of them.
import { AnalyticsEvent, trackEvent } from '../lib/analytics';
import { listen } from '../lib/bridge';
import { failureText } from '../lib/errors';
import {
  DOWNLOAD_UPDATE_PROGRESS_EVENT,
  invokeCheckForUpdates,
  invokeDownloadUpdate,
  installerNotStarted,
  type DownloadProgress,
  type InstallerNotStarted,
  type UpdateInfo,
} from '../lib/updater';
import { settingsStore } from './settings.svelte';

export const UPDATE_CHECK_INTERVAL_MS = 10080 * 60 * 1000;

/** What a check found; `skipped`: an automatic check that was not due. */
export type CheckOutcome = 'available' | 'up_to_date' | 'failed' | 'skipped';

export class UpdateStore {
  updateInfo = $state.raw<UpdateInfo | null>(null);
  /** Never set back: a closed or skipped banner stays hidden for the page's life. */
  dismissed = $state(false);
  isChecking = $state(false);
  isDownloading = $state(false);
  downloadPercent = $state(0);
  downloadError = $state<string | null>(null);
  downloadComplete = $state(false);
  /** The installer was downloaded whole, but the system could not start it. */
  installerNotStarted = $state.raw<InstallerNotStarted | null>(null);

  showBanner = $derived(
    this.updateInfo !== null && this.updateInfo.updateAvailable && !this.dismissed,
  );

  constructor() {
    // Progress may arrive after the command has answered; it only moves the percentage.
    listen<DownloadProgress>(DOWNLOAD_UPDATE_PROGRESS_EVENT, (progress) => {
      this.downloadPercent = Math.round(progress.percent);
    }).catch((error) => console.warn('[Update] Cannot follow the download progress:', error));
  }

  /** The check that is running, which a check asked for meanwhile answers with. */
  #running: Promise<CheckOutcome> | null = null;

  /**
   * One check at a time; without `force` only when allowed and a week has passed. Never
   * fails: answers what the check found, and a check asked for while one runs answers that
   * one's outcome.
   */
  checkForUpdates(force = false): Promise<CheckOutcome> {
    if (this.#running) return this.#running;
    if (!force) {
      if (!settingsStore.autoCheckUpdates) return Promise.resolve('skipped');
      if (Date.now() - settingsStore.lastUpdateCheck < UPDATE_CHECK_INTERVAL_MS)
        return Promise.resolve('skipped');
    }
    const running = this.#check().finally(() => (this.#running = null));
    this.#running = running;
    return running;
  }

  async #check(): Promise<CheckOutcome> {
    this.isChecking = true;
    try {
      let info: UpdateInfo;
      try {
        info = await invokeCheckForUpdates();
      } catch (error) {
        console.warn('[Update] Check failed:', error);
        return 'failed';
      }
      this.updateInfo = info;
      if (info.updateAvailable && settingsStore.skippedVersion === info.latestVersion)
        this.dismissed = true;
      try {
        await settingsStore.saveSettings({ ...settingsStore.current, lastUpdateCheck: Date.now() });
      } catch (error) {
        console.warn('[Update] Could not record the check:', error);
      }
      // A manifest that could not be fetched or read comes back without a version.
      if (info.latestVersion === '') return 'failed';
      return info.updateAvailable ? 'available' : 'up_to_date';
    } finally {
      this.isChecking = false;
    }
  }

  /**
   * Downloads and starts the offered installer; never fails. A whole installer the system
   * could not start is told apart from a failed download.
   */
  async downloadUpdate(): Promise<void> {
    const url = this.updateInfo?.downloadUrl;
    if (!url || this.isDownloading) return;
    this.isDownloading = true;
    this.downloadPercent = 0;
    this.downloadError = null;
    this.downloadComplete = false;
    this.installerNotStarted = null;
    try {
      await invokeDownloadUpdate(url);
      this.downloadComplete = true;
      trackEvent(AnalyticsEvent.UPDATE_DOWNLOADED, {
        version: this.updateInfo?.latestVersion ?? '',
      });
    } catch (error) {
      const message = failureText(error);
      this.installerNotStarted = installerNotStarted(message);
      if (this.installerNotStarted === null) this.downloadError = message;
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
export const runAutoUpdateCheck = async (): Promise<void> => {
  await updateStore.checkForUpdates();
};
