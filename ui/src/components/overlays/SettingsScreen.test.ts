import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { deferred, setUpStoreTests } from '../../testing/storeTests';
import { i18n } from '../../i18n/i18n.svelte';
import { DEFAULT_SETTINGS, SETTING_KEYS, settingsStore } from '../../stores/settings.svelte';
import { updateStore } from '../../stores/update.svelte';
import { UP_TO_DATE } from '../../testing/updateInfo';
import SettingsScreen from './SettingsScreen.svelte';

const errorReporting = vi.hoisted(() => ({ ensure: vi.fn(), stop: vi.fn() }));
vi.mock('../../lib/errorReporting', () => ({
  ensureErrorReporting: errorReporting.ensure,
  stopErrorReporting: errorReporting.stop,
  reportError: vi.fn(),
}));

// The shell's side: every store call in order, and the answers of the update check.
const shell = {
  calls: [] as string[],
  writes: [] as Record<string, unknown>[],
  failSet: false,
  check: async (): Promise<unknown> => ({ updateAvailable: false, latestVersion: '' }),
};

const logged = setUpStoreTests({ analyticsEnabled: false });
let screen: ReturnType<typeof mount>;
const onClose = vi.fn();

beforeEach(async () => {
  shell.calls = [];
  shell.writes = [];
  shell.failSet = false;
  bridge.invoke.mockImplementation(async (cmd, args = {}) => {
    if (cmd === 'plugin:store|load') return 1;
    if (cmd === 'plugin:store|get') return [null, false];
    if (cmd === 'plugin:store|set') {
      shell.calls.push(`set ${args.key}`);
      if (shell.failSet) throw 'write failed';
      const last = shell.writes.at(-1);
      if (!last || Object.keys(last).length === SETTING_KEYS.length) shell.writes.push({});
      shell.writes.at(-1)![args.key as string] = args.value;
      return null;
    }
    if (cmd === 'plugin:store|delete') {
      shell.calls.push(`delete ${args.key}`);
      return true;
    }
    if (cmd === 'check_for_updates') return shell.check();
    return null;
  });
  await settingsStore.loadSettings();
  settingsStore.saveSettings({
    ...DEFAULT_SETTINGS,
    rememberCompression: true,
    lastUpdateCheck: 5,
    skippedVersion: '1.1.0',
  });
  i18n.locale = 'en';
  updateStore.updateInfo = null;
  await vi.waitFor(() => expect(shell.calls).toHaveLength(9));
  shell.calls = [];
  shell.writes = [];
  onClose.mockReset();
  errorReporting.ensure.mockReset();
  errorReporting.stop.mockReset();
  screen = mount(SettingsScreen, { target: document.body, props: { onClose } });
});

afterEach(() => unmount(screen));

const switchNamed = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('[role="switch"]')].find((s) =>
    s.textContent!.includes(label),
  )!;
const checkLine = () => document.querySelector('[data-testid="check-line"]')!.textContent!.trim();
const settle = () => vi.waitFor(() => expect(shell.calls.length).toBeGreaterThanOrEqual(9));

describe('SettingsScreen saves', () => {
  it('one whole record per change, built from the copies, the store and the language', async () => {
    switchNamed('Anonymous usage analytics').click();
    await settle();
    expect(shell.writes).toEqual([
      {
        analyticsEnabled: true,
        errorReportingEnabled: false,
        onboardingCompleted: true,
        autoCheckUpdates: true,
        lastUpdateCheck: 5,
        skippedVersion: '1.1.0',
        locale: 'en',
        appearance: 'system',
        rememberCompression: true,
      },
    ]);
    expect(Object.keys(shell.writes[0])).toEqual([...SETTING_KEYS]);
    expect(switchNamed('Anonymous usage analytics').getAttribute('aria-checked')).toBe('true');
  });

  it('the language select switches the texts at once and stores the code', async () => {
    const select = document.querySelector<HTMLSelectElement>('[data-testid="language-select"]')!;
    expect([...select.options].map((o) => o.value)).toEqual([
      'en',
      'es',
      'fr',
      'de',
      'it',
      'pt',
      'zh',
      'ja',
      'ru',
      'uk',
    ]);
    select.value = 'uk';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    await i18n.ready();
    flushSync();
    expect(document.querySelector('h2')!.textContent).toBe('Налаштування');
    await settle();
    expect(shell.writes[0].locale).toBe('uk');
  });

  it('the remember switch off deletes the saved compression after the save', async () => {
    switchNamed('Remember compression settings').click();
    await vi.waitFor(() => expect(shell.calls).toContain('delete savedCompression'));
    expect(shell.calls.indexOf('delete savedCompression')).toBe(9);
    expect(shell.writes[0].rememberCompression).toBe(false);
  });

  it('the error-report switch stops the reporter and starts a new one after each save', async () => {
    const reports = switchNamed('Automatic error reports');
    reports.click();
    await vi.waitFor(() => expect(errorReporting.ensure).toHaveBeenCalledOnce());
    expect(shell.calls).toHaveLength(9);
    reports.click();
    await vi.waitFor(() => expect(errorReporting.stop).toHaveBeenCalledOnce());
    expect(shell.writes.map((w) => w.errorReportingEnabled)).toEqual([true, false]);
  });

  it('a failed save keeps the shown value and skips the follow-up call', async () => {
    shell.failSet = true;
    const remember = switchNamed('Remember compression settings');
    remember.click();
    await vi.waitFor(() =>
      expect(logged.error).toHaveBeenCalledWith('[Settings] Failed to save:', 'write failed'),
    );
    expect(remember.getAttribute('aria-checked')).toBe('false');
    expect(shell.calls).toEqual(['set analyticsEnabled']);
    const reports = switchNamed('Automatic error reports');
    reports.click();
    await vi.waitFor(() => expect(logged.error).toHaveBeenCalledTimes(2));
    expect(reports.getAttribute('aria-checked')).toBe('true');
    expect(errorReporting.ensure).not.toHaveBeenCalled();
  });
});

describe('SettingsScreen check line', () => {
  it.each([
    ['an update', { updateAvailable: true, latestVersion: '1.3.0' }, 'Update available!'],
    [
      'no update',
      { updateAvailable: false, latestVersion: '1.2.1' },
      "You're on the latest version!",
    ],
    ['no manifest', { updateAvailable: false, latestVersion: '' }, 'The update check failed.'],
  ])('checking, then the result for %s, kept while open', async (_name, answer, result) => {
    const pending = deferred<unknown>();
    shell.check = () => pending.promise;
    expect(checkLine()).toBe('Check for updates now');
    document.querySelector<HTMLButtonElement>('[data-testid="check-line"] button')!.click();
    flushSync();
    expect(checkLine()).toBe('Checking for updates...');
    pending.resolve({
      ...answer,
      currentVersion: '1.2.1',
      downloadUrl: '',
      releaseNotes: '',
      releaseDate: '',
    });
    await vi.waitFor(() => expect(checkLine()).toContain(result));
  });

  it('a failing check says so and can be tried again; reopening offers the link again', async () => {
    shell.check = async () => {
      throw 'bridge down';
    };
    const link = () =>
      document.querySelector<HTMLButtonElement>('[data-testid="check-line"] button')!;
    link().click();
    await vi.waitFor(() => expect(checkLine()).toBe('The update check failed. Try Again'));
    shell.check = async () => UP_TO_DATE;
    link().click();
    await vi.waitFor(() => expect(checkLine()).toBe("You're on the latest version!"));
    unmount(screen);
    screen = mount(SettingsScreen, { target: document.body, props: { onClose } });
    expect(checkLine()).toBe('Check for updates now');
  });

  it('Escape closes', () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});
