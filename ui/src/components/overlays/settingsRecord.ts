// The record the Settings screen saves at every change: its own copies, the two values the
// update store keeps, and the translator's language.
import type { AppSettings } from '../../stores/settings.svelte';

/** The five values the screen copies from the settings store when it opens. */
export interface SettingsCopies {
  analyticsEnabled: boolean;
  errorReportingEnabled: boolean;
  autoCheckUpdates: boolean;
  appearance: string;
  rememberCompression: boolean;
}

export function settingsRecord(
  copies: SettingsCopies,
  stored: Pick<AppSettings, 'lastUpdateCheck' | 'skippedVersion'>,
  locale: string,
): AppSettings {
  return {
    analyticsEnabled: copies.analyticsEnabled,
    errorReportingEnabled: copies.errorReportingEnabled,
    onboardingCompleted: true,
    autoCheckUpdates: copies.autoCheckUpdates,
    lastUpdateCheck: stored.lastUpdateCheck,
    skippedVersion: stored.skippedVersion,
    locale,
    appearance: copies.appearance,
    rememberCompression: copies.rememberCompression,
  };
}
