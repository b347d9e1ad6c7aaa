// The user's settings, kept in the shell's key-value store file "settings.json".
// (Skeleton: loading and saving are filled in with the settings store.)

export interface AppSettings {
  analyticsEnabled: boolean;
  errorReportingEnabled: boolean;
  onboardingCompleted: boolean;
  autoCheckUpdates: boolean;
  lastUpdateCheck: number;
  skippedVersion: string | null;
  locale: string;
  appearance: string;
  rememberCompression: boolean;
}

export const DEFAULT_SETTINGS: AppSettings = {
  analyticsEnabled: false,
  errorReportingEnabled: false,
  onboardingCompleted: false,
  autoCheckUpdates: true,
  lastUpdateCheck: 0,
  skippedVersion: null,
  locale: '',
  appearance: 'system',
  rememberCompression: false,
};

class SettingsStore {
  analyticsEnabled = $state(DEFAULT_SETTINGS.analyticsEnabled);
  errorReportingEnabled = $state(DEFAULT_SETTINGS.errorReportingEnabled);
  onboardingCompleted = $state(DEFAULT_SETTINGS.onboardingCompleted);
  autoCheckUpdates = $state(DEFAULT_SETTINGS.autoCheckUpdates);
  lastUpdateCheck = $state(DEFAULT_SETTINGS.lastUpdateCheck);
  skippedVersion = $state<string | null>(DEFAULT_SETTINGS.skippedVersion);
  locale = $state(DEFAULT_SETTINGS.locale);
  appearance = $state(DEFAULT_SETTINGS.appearance);
  rememberCompression = $state(DEFAULT_SETTINGS.rememberCompression);
}

export const settingsStore = new SettingsStore();
