import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';

// The shell's key-value store and window theme, answering the commands the real bridge sends.
const shell = {
  file: new Map<string, unknown>(),
  calls: [] as string[],
  themes: [] as (string | null)[],
  failLoad: null as string | null,
  failGet: null as string | null,
  failSet: null as string | null,
  failSave: null as string | null,
  keptAs: null as string | null,
};

async function shellSide(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const { rid, key } = args as { rid: number; key: string };
  switch (cmd) {
    case 'plugin:store|load': {
      const { path, options } = args as { path: string; options: { autoSave: number } };
      shell.calls.push(`load ${path} ${options.autoSave}`);
      if (shell.failLoad) throw shell.failLoad;
      return 7;
    }
    case 'plugin:store|get':
      shell.calls.push(`get ${rid} ${key}`);
      if (shell.failGet === key) throw 'read failed';
      return [shell.file.has(key) ? shell.file.get(key) : null, shell.file.has(key)];
    case 'plugin:store|set':
      shell.calls.push(`set ${rid} ${key}`);
      if (shell.failSet === key) throw 'write failed';
      shell.file.set(key, args.value);
      return null;
    case 'plugin:store|delete':
      shell.calls.push(`delete ${rid} ${key}`);
      return shell.file.delete(key);
    case 'plugin:store|save':
      shell.calls.push(`save ${rid}`);
      if (shell.failSave) throw shell.failSave;
      return null;
    case 'plugin:store|unreadable':
      return shell.keptAs === null ? null : { keptAs: shell.keptAs };
    case 'plugin:window|set_theme':
      shell.themes.push(args.value as string | null);
      return null;
  }
  throw `unexpected command ${cmd}`;
}

// The system colour-scheme query, switchable by the test.
const media = vi.hoisted(() => {
  const listeners = new Set<() => void>();
  const query = {
    matches: false,
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  window.matchMedia = (() => query) as unknown as typeof window.matchMedia;
  return {
    listeners,
    setDark(dark: boolean) {
      query.matches = dark;
      listeners.forEach((fn) => fn());
    },
  };
});

const { settingsStore, applyAppearance, DEFAULT_SETTINGS, SETTING_KEYS } =
  await import('./settings.svelte');
const { toastStore } = await import('./toast.svelte');
type AppSettings = typeof DEFAULT_SETTINGS;

const root = document.documentElement;

beforeEach(async () => {
  bridge.resetFakeBridge();
  bridge.invoke.mockImplementation(shellSide);
  shell.file.clear();
  shell.calls.length = 0;
  shell.themes.length = 0;
  shell.failLoad = shell.failGet = shell.failSet = shell.failSave = shell.keptAs = null;
  media.setDark(false);
  // Back to the defaults, as a fresh page would be (the store stays open between tests).
  await settingsStore.saveSettings({ ...DEFAULT_SETTINGS });
  shell.file.clear();
  shell.calls.length = 0;
  shell.themes.length = 0;
  root.className = '';
  root.style.colorScheme = '';
  toastStore.clear();
});

describe('before the store is open', () => {
  // Runs first: no test before it has loaded the settings.
  it('changes memory only and remembers no compression', async () => {
    const changed: AppSettings = { ...DEFAULT_SETTINGS, locale: 'fr', analyticsEnabled: true };
    await settingsStore.saveSettings(changed);
    expect(settingsStore.locale).toBe('fr');
    expect(settingsStore.analyticsEnabled).toBe(true);
    expect(await settingsStore.loadSavedCompression()).toBeNull();
    await settingsStore.saveSavedCompression({
      preset: 'web',
      crf: 23,
      width: 900,
      keepAudio: true,
      maxFps: 30,
    });
    await settingsStore.clearSavedCompression();
    expect(shell.calls).toEqual([]);
  });

  // A folder in the file's place, say: the user hears of it when the settings are saved,
  // rather than finding the defaults back at every start.
  it('fails to load when the store cannot be opened; a save tries again and says why not', async () => {
    const reason = '/data/settings.json: a folder is in its place';
    shell.failLoad = `plugin:store|load failed: ${reason}`;
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(settingsStore.loadSettings()).rejects.toBe(shell.failLoad);
    expect(settingsStore.current).toEqual(DEFAULT_SETTINGS);
    expect(shell.themes).toEqual([]);
    for (const locale of ['de', 'fr'])
      await expect(settingsStore.saveSettings({ ...DEFAULT_SETTINGS, locale })).rejects.toBe(
        shell.failLoad,
      );
    expect(settingsStore.locale).toBe('fr');
    expect(shell.calls).toEqual(Array(3).fill('load settings.json 100'));
    // One toast for the same failure, however often it happens.
    expect(toastStore.toasts.map((t) => [t.type, t.message, t.autoDismiss])).toEqual([
      ['error', `Your settings could not be saved: ${reason}`, 0],
    ]);

    shell.failLoad = null;
    await settingsStore.saveSettings({ ...DEFAULT_SETTINGS, locale: 'it' });
    expect(shell.file.get('locale')).toBe('it');
  });
});

describe('loadSettings', () => {
  it('yields exactly the defaults from an empty store, reading the keys in order', async () => {
    const loaded = await settingsStore.loadSettings();
    expect(loaded).toEqual(DEFAULT_SETTINGS);
    expect(loaded.locale).toBe('');
    expect(loaded.appearance).toBe('system');
    expect(shell.calls).toEqual([
      'load settings.json 100',
      ...SETTING_KEYS.map((key) => `get 7 ${key}`),
    ]);
    expect(shell.themes).toEqual([null]);
  });

  it('takes stored values and applies the stored appearance', async () => {
    const stored: AppSettings = {
      analyticsEnabled: true,
      errorReportingEnabled: true,
      onboardingCompleted: true,
      autoCheckUpdates: false,
      lastUpdateCheck: 1_700_000_000_000,
      skippedVersion: '1.3.0',
      locale: 'uk',
      appearance: 'dark',
      rememberCompression: true,
    };
    for (const [key, value] of Object.entries(stored)) shell.file.set(key, value);
    expect(await settingsStore.loadSettings()).toEqual(stored);
    expect(settingsStore.current).toEqual(stored);
    expect(root.classList.contains('dark')).toBe(true);
    expect(shell.themes).toEqual(['dark']);
  });

  it.each<[keyof AppSettings, unknown]>([
    ['analyticsEnabled', 'yes'],
    ['onboardingCompleted', 1],
    ['autoCheckUpdates', null],
    ['lastUpdateCheck', '1700000000000'],
    ['lastUpdateCheck', { when: 1 }],
    ['skippedVersion', 130],
    ['skippedVersion', null],
    ['locale', null],
    ['locale', ['en']],
    ['appearance', false],
    ['rememberCompression', 'true'],
  ])('treats %s holding %j as absent', async (key, value) => {
    shell.file.set(key, value);
    shell.file.set('locale', key === 'locale' ? value : 'it');
    const loaded = await settingsStore.loadSettings();
    expect(loaded[key]).toEqual(DEFAULT_SETTINGS[key]);
    if (key !== 'locale') expect(loaded.locale).toBe('it');
    // Nothing is written back by loading.
    expect(shell.calls.filter((call) => call.startsWith('set'))).toEqual([]);
  });

  it('tells where a file that could not be read is kept', async () => {
    await settingsStore.loadSettings();
    expect(await settingsStore.unreadableFileKeptAs()).toBeNull();
    shell.keptAs = 'settings.json.unreadable-20250301-142233';
    expect(await settingsStore.unreadableFileKeptAs()).toBe(shell.keptAs);
  });

  it('keeps the store open for saves when a read fails', async () => {
    shell.failGet = 'locale';
    await expect(settingsStore.loadSettings()).rejects.toBe('read failed');
    expect(settingsStore.current).toEqual(DEFAULT_SETTINGS);
    await settingsStore.saveSettings({ ...DEFAULT_SETTINGS, locale: 'ja' });
    expect(shell.file.get('locale')).toBe('ja');
  });
});

describe('saveSettings', () => {
  it('replaces memory at once and writes the nine keys in order', async () => {
    await settingsStore.loadSettings();
    shell.calls.length = 0;
    const next: AppSettings = { ...DEFAULT_SETTINGS, onboardingCompleted: true, locale: 'es' };
    const saving = settingsStore.saveSettings(next);
    expect(settingsStore.onboardingCompleted).toBe(true);
    await saving;
    expect(shell.calls).toEqual([...SETTING_KEYS.map((key) => `set 7 ${key}`), 'save 7']);
    expect(Object.fromEntries(shell.file)).toEqual(next);
  });

  it('shows why the file cannot be written, and fails', async () => {
    await settingsStore.loadSettings();
    shell.failSave =
      'plugin:store|save failed: /data/settings.json cannot be written: the disk is full';
    await expect(settingsStore.saveSettings({ ...DEFAULT_SETTINGS })).rejects.toBe(shell.failSave);
    expect(toastStore.toasts.map((t) => [t.type, t.message])).toEqual([
      [
        'error',
        'Your settings could not be saved: /data/settings.json cannot be written: the disk is full',
      ],
    ]);
  });

  it('fails at the key whose write fails, after the keys before it', async () => {
    await settingsStore.loadSettings();
    shell.failSet = 'lastUpdateCheck';
    const next: AppSettings = { ...DEFAULT_SETTINGS, autoCheckUpdates: false, locale: 'ru' };
    await expect(settingsStore.saveSettings(next)).rejects.toBe('write failed');
    expect(settingsStore.locale).toBe('ru');
    expect([...shell.file.keys()]).toEqual([
      'analyticsEnabled',
      'errorReportingEnabled',
      'onboardingCompleted',
      'autoCheckUpdates',
    ]);
  });
});

describe('saved compression', () => {
  const choice = { preset: 'hq', crf: 18, width: 1920, keepAudio: true, maxFps: 0 };

  it('is written, read back and deleted under its own key', async () => {
    await settingsStore.loadSettings();
    expect(await settingsStore.loadSavedCompression()).toBeNull();
    await settingsStore.saveSavedCompression(choice);
    expect(shell.file.get('savedCompression')).toEqual(choice);
    expect(await settingsStore.loadSavedCompression()).toEqual(choice);
    await settingsStore.clearSavedCompression();
    expect(shell.file.has('savedCompression')).toBe(false);
    expect(await settingsStore.loadSavedCompression()).toBeNull();
  });

  it.each([null, 'web', [1, 2], { ...choice, crf: '18' }, { ...choice, keepAudio: undefined }])(
    'reads %j as nothing remembered',
    async (stored) => {
      await settingsStore.loadSettings();
      shell.file.set('savedCompression', stored);
      expect(await settingsStore.loadSavedCompression()).toBeNull();
    },
  );

  it('answers null when the read fails', async () => {
    await settingsStore.loadSettings();
    shell.failGet = 'savedCompression';
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await settingsStore.loadSavedCompression()).toBeNull();
  });
});

describe('applyAppearance', () => {
  it.each([
    ['light', true, false, 'light', 'light'],
    ['dark', false, true, 'dark', 'dark'],
    ['system', false, false, 'light dark', null],
    ['system', true, true, 'light dark', null],
    ['purple', true, true, 'light dark', null],
  ] as const)(
    '%s on a system that prefers dark: %s',
    (appearance, systemDark, dark, scheme, theme) => {
      media.setDark(systemDark);
      shell.themes.length = 0;
      applyAppearance(appearance);
      expect(root.classList.contains('dark')).toBe(dark);
      expect(root.style.colorScheme).toBe(scheme);
      expect(shell.themes).toEqual([theme]);
    },
  );

  it('ignores a failing window theme request', async () => {
    bridge.invoke.mockRejectedValueOnce('no window');
    expect(() => applyAppearance('dark')).not.toThrow();
    expect(bridge.invoke).toHaveBeenLastCalledWith('plugin:window|set_theme', {
      label: 'main',
      value: 'dark',
    });
    await Promise.resolve();
    expect(root.classList.contains('dark')).toBe(true);
  });
});

describe('the system colour scheme', () => {
  it.each([
    ['system', true],
    ['light', false],
    ['dark', true],
  ])('with %s, switching the system to dark leaves dark = %s', async (appearance, dark) => {
    shell.file.set('appearance', appearance);
    await settingsStore.loadSettings();
    shell.themes.length = 0;
    media.setDark(true);
    expect(root.classList.contains('dark')).toBe(dark);
    expect(shell.themes).toEqual(appearance === 'system' ? [null] : []);
    media.setDark(false);
    expect(root.classList.contains('dark')).toBe(appearance === 'dark');
  });

  it('is followed by exactly one listener', () => {
    expect(media.listeners.size).toBe(1);
  });
});
