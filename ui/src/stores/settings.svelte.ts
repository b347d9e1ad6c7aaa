// The user's settings, kept in the shell's key-value store file "settings.json" in the
// application data folder; the native side never reads them.
import { i18n } from '../i18n/i18n.svelte';
import { appWindow, store, type WindowTheme } from '../lib/bridge';
import { failureText } from '../lib/errors';
import { toastStore } from './toast.svelte';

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

/** The nine keys, in the order they are read and written. */
export const SETTING_KEYS = [
  'analyticsEnabled',
  'errorReportingEnabled',
  'onboardingCompleted',
  'autoCheckUpdates',
  'lastUpdateCheck',
  'skippedVersion',
  'locale',
  'appearance',
  'rememberCompression',
] as const satisfies readonly (keyof AppSettings)[];

// Fails to compile while a setting is missing from SETTING_KEYS.
const everySettingListed: Record<
  Exclude<keyof AppSettings, (typeof SETTING_KEYS)[number]>,
  never
> = {};

function copySetting<K extends keyof AppSettings>(to: AppSettings, from: AppSettings, key: K) {
  to[key] = from[key];
}

/** The single-file panel's last choice, stored beside the settings. */
export interface SavedCompression {
  preset?: string;
  crf: number;
  width: number;
  keepAudio: boolean;
  maxFps: number;
}

export const SETTINGS_FILE = 'settings.json';
export const SAVED_COMPRESSION_KEY = 'savedCompression';
const AUTO_SAVE_MS = 100;

// A hand-edited or older file may hold a value of another type; the page must not trip over
// it, so such a value counts as absent and the default applies.
function acceptsStored(key: keyof AppSettings, value: unknown): boolean {
  if (key === 'skippedVersion') return typeof value === 'string';
  if (typeof value !== typeof DEFAULT_SETTINGS[key]) return false;
  return typeof value !== 'number' || Number.isFinite(value);
}

function isSavedCompression(value: unknown): value is SavedCompression {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  return (
    (v.preset === undefined || typeof v.preset === 'string') &&
    typeof v.crf === 'number' &&
    typeof v.width === 'number' &&
    typeof v.keepAudio === 'boolean' &&
    typeof v.maxFps === 'number'
  );
}

class SettingsStore implements AppSettings {
  analyticsEnabled = $state(DEFAULT_SETTINGS.analyticsEnabled);
  errorReportingEnabled = $state(DEFAULT_SETTINGS.errorReportingEnabled);
  onboardingCompleted = $state(DEFAULT_SETTINGS.onboardingCompleted);
  autoCheckUpdates = $state(DEFAULT_SETTINGS.autoCheckUpdates);
  lastUpdateCheck = $state(DEFAULT_SETTINGS.lastUpdateCheck);
  skippedVersion = $state<string | null>(DEFAULT_SETTINGS.skippedVersion);
  locale = $state(DEFAULT_SETTINGS.locale);
  appearance = $state(DEFAULT_SETTINGS.appearance);
  rememberCompression = $state(DEFAULT_SETTINGS.rememberCompression);

  /** The open store's resource id; null until `loadSettings` has opened it. */
  #rid: number | null = null;
  /** `loadSettings` could not open the store: saves try again, and say when they cannot. */
  #openFailed = false;

  /** The nine settings as one record. */
  get current(): AppSettings {
    const record = {} as AppSettings;
    for (const key of SETTING_KEYS) copySetting(record, this, key);
    return record;
  }

  /** Opens the store and reads the nine settings; fails when the store cannot be read. */
  async loadSettings(): Promise<AppSettings> {
    let rid: number;
    try {
      rid = await store.load(SETTINGS_FILE, { autoSave: AUTO_SAVE_MS });
    } catch (error) {
      this.#openFailed = true;
      throw error;
    }
    // Kept before the reads, so that saves still reach the store when a read fails.
    this.#rid = rid;
    const loaded: AppSettings = { ...DEFAULT_SETTINGS };
    for (const key of SETTING_KEYS) {
      const [value, exists] = await store.get<unknown>(rid, key);
      if (exists && value !== null && acceptsStored(key, value))
        (loaded as unknown as Record<string, unknown>)[key] = value;
    }
    this.#assign(loaded);
    applyAppearance(loaded.appearance);
    return loaded;
  }

  /**
   * Takes a complete record at once and writes it key by key once the store is open, then has
   * the file written. A failure is shown to the user in an error toast and rethrown.
   */
  async saveSettings(settings: AppSettings): Promise<void> {
    this.#assign(settings);
    try {
      const rid = await this.#openForSaving();
      if (rid === null) return;
      for (const key of SETTING_KEYS) await store.set(rid, key, settings[key]);
      // At once rather than after the store's delay, so that a failed write is heard of.
      await store.save(rid);
    } catch (error) {
      toastStore.once(i18n.t('settings.saveFailed', { reason: shellReason(error) }), {
        type: 'error',
        autoDismiss: 0,
      });
      throw error;
    }
  }

  /**
   * The name the settings file was kept under because it could not be read, or null. It is
   * moved there before the first save writes new settings in its place.
   */
  async unreadableFileKeptAs(): Promise<string | null> {
    const rid = this.#rid;
    if (rid === null) return null;
    try {
      return (await store.unreadable(rid))?.keptAs ?? null;
    } catch (error) {
      console.warn('[Settings] Failed to ask whether the file was readable:', error);
      return null;
    }
  }

  async #openForSaving(): Promise<number | null> {
    if (this.#rid !== null || !this.#openFailed) return this.#rid;
    this.#rid = await store.load(SETTINGS_FILE, { autoSave: AUTO_SAVE_MS });
    this.#openFailed = false;
    return this.#rid;
  }

  /** The remembered compression choice, or null when there is none or it cannot be read. */
  async loadSavedCompression(): Promise<SavedCompression | null> {
    const rid = this.#rid;
    if (rid === null) return null;
    try {
      const [value, exists] = await store.get<unknown>(rid, SAVED_COMPRESSION_KEY);
      return exists && isSavedCompression(value) ? value : null;
    } catch (error) {
      console.warn('[Settings] Failed to read the saved compression:', error);
      return null;
    }
  }

  async saveSavedCompression(value: SavedCompression): Promise<void> {
    const rid = this.#rid;
    if (rid === null) return;
    try {
      await store.set(rid, SAVED_COMPRESSION_KEY, value);
    } catch (error) {
      console.warn('[Settings] Failed to save the compression choice:', error);
    }
  }

  async clearSavedCompression(): Promise<void> {
    const rid = this.#rid;
    if (rid === null) return;
    try {
      await store.delete(rid, SAVED_COMPRESSION_KEY);
    } catch (error) {
      console.warn('[Settings] Failed to clear the saved compression:', error);
    }
  }

  #assign(settings: AppSettings): void {
    for (const key of SETTING_KEYS) copySetting(this, settings, key);
  }
}

/** A shell service's failure without the operation's name in front ("plugin:store|save failed: "). */
function shellReason(error: unknown): string {
  return failureText(error).replace(/^plugin:\S+ failed: /, '');
}

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

/** Applies "light", "dark" or "system" (any other value) to the page and its window. */
export function applyAppearance(appearance: string): void {
  const root = document.documentElement;
  let theme: WindowTheme = null;
  if (appearance === 'light') {
    root.classList.remove('dark');
    root.style.colorScheme = 'light';
    theme = 'light';
  } else if (appearance === 'dark') {
    root.classList.add('dark');
    root.style.colorScheme = 'dark';
    theme = 'dark';
  } else {
    root.classList.toggle('dark', systemPrefersDark());
    root.style.colorScheme = 'light dark';
  }
  appWindow.setTheme(theme).catch(() => {});
}

export const settingsStore = new SettingsStore();

/** Follows the system's colour scheme while the appearance is "system"; for the page's life. */
export function followSystemColorScheme(): () => void {
  if (typeof window.matchMedia !== 'function') return () => {};
  const query = window.matchMedia(DARK_QUERY);
  const onChange = () => {
    if (settingsStore.appearance === 'system') applyAppearance('system');
  };
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

followSystemColorScheme();
