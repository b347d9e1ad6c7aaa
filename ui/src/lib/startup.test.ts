import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import { i18n } from '../i18n/i18n.svelte';
import { toastStore } from '../stores/toast.svelte';
import { completeOnboarding, startUp } from './startup';

const logged = setUpStoreTests({ analyticsEnabled: false });

// The settings file as the shell's key-value store holds it.
let file: Map<string, unknown>;
let failLoad: boolean;
let failSet: boolean;
let keptAs: string | null;
// What left the page, in order: store writes, analytics and the two checks.
let happened: string[];

const checks = {
  runAutoUpdateCheck: () => void happened.push('update check'),
  checkArchMismatch: () => void happened.push('arch check'),
};

beforeEach(() => {
  toastStore.clear();
  file = new Map();
  failLoad = false;
  failSet = false;
  keptAs = null;
  happened = [];
  i18n.locale = 'en';
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-AT');
  bridge.invoke.mockImplementation(async (cmd, args = {}) => {
    switch (cmd) {
      case 'plugin:store|load':
        if (failLoad) throw 'settings.json is not valid JSON';
        return 1;
      case 'plugin:store|get':
        return [file.get(args.key as string) ?? null, file.has(args.key as string)];
      case 'plugin:store|set':
        if (failSet) throw 'disk full';
        file.set(args.key as string, args.value);
        return null;
      case 'plugin:store|unreadable':
        return keptAs && { keptAs };
      case 'plugin:analytics|track_event':
        happened.push(`event ${args.name} ${JSON.stringify(args.props)}`);
        return null;
    }
    return null;
  });
});

const onboarded = (values: Record<string, unknown> = {}) => {
  file.set('onboardingCompleted', true);
  file.set('analyticsEnabled', true);
  file.set('locale', 'fr');
  for (const [key, value] of Object.entries(values)) file.set(key, value);
};

const reported = () =>
  logged.warn.mock.calls.some(([text]) => String(text).startsWith('[Rollbar]')) ||
  logged.error.mock.calls.some(([text]) => String(text).startsWith('[Rollbar]'));

describe('start-up', () => {
  it('a first start shows Welcome and reaches nothing outside before "Get Started"', async () => {
    const welcome = { welcomeShown: false };
    await startUp(welcome, checks);
    expect(welcome.welcomeShown).toBe(true);
    expect(happened).toEqual([]);
    expect(reported()).toBe(false);
    expect(logged.warn).not.toHaveBeenCalledWith('[Analytics] (disabled) Skipped:', 'app_started');

    await completeOnboarding(welcome, checks, true, false);
    expect(welcome.welcomeShown).toBe(false);
    expect(happened).toEqual([
      `event app_started ${JSON.stringify({ appearance: 'system', system_theme: 'light', locale: 'de' })}`,
      'update check',
    ]);
    expect(logged.warn).toHaveBeenCalledWith('[Rollbar] Error reporting disabled by user');
    expect(Object.fromEntries(file)).toMatchObject({
      analyticsEnabled: true,
      errorReportingEnabled: false,
      onboardingCompleted: true,
      locale: 'de',
      autoCheckUpdates: true,
      lastUpdateCheck: 0,
    });
  });

  it('a later start runs error reporting, app_started and both checks, in that order', async () => {
    onboarded({ appearance: 'dark' });
    const welcome = { welcomeShown: false };
    await startUp(welcome, checks);
    expect(welcome.welcomeShown).toBe(false);
    expect(i18n.locale).toBe('fr');
    expect(happened).toEqual([
      `event app_started ${JSON.stringify({ appearance: 'dark', system_theme: 'light', locale: 'fr' })}`,
      'update check',
      'arch check',
    ]);
    expect(logged.warn).toHaveBeenCalledWith('[Rollbar] Error reporting disabled by user');
  });

  it.each([
    ['empty', '', 'de', true],
    ['not one of the ten', 'xx', 'de', true],
    ['"uk"', 'uk', 'uk', false],
  ])('a stored locale that is %s', async (_name, stored, shown, saved) => {
    onboarded({ locale: stored });
    await startUp({ welcomeShown: false }, checks);
    expect(i18n.locale).toBe(shown);
    await vi.waitFor(() => expect(file.get('locale')).toBe(saved ? 'de' : stored));
    expect(file.get('onboardingCompleted')).toBe(true);
  });

  // Cut to its first bytes, the file still said the user had answered: the defaults now
  // apply, and the user is told once where the old file is.
  it('a file that could not be read: Welcome, and a toast that says where it is kept', async () => {
    keptAs = 'settings.json.unreadable-20250301-142233';
    const welcome = { welcomeShown: false };
    await startUp(welcome, checks);
    expect(welcome.welcomeShown).toBe(true);
    await vi.waitFor(() => expect(toastStore.toasts).toHaveLength(1));
    expect(toastStore.toasts[0]).toMatchObject({
      type: 'warning',
      autoDismiss: 0,
      // In the language detected for the page (the web view's is German here).
      message:
        'Deine Einstellungen waren nicht lesbar und wurden zurückgesetzt. Die alte Datei wurde als settings.json.unreadable-20250301-142233 aufbewahrt.',
    });
  });

  it('settings that cannot be loaded: logged, detected language, Welcome, nothing else', async () => {
    failLoad = true;
    onboarded();
    const welcome = { welcomeShown: false };
    await startUp(welcome, checks);
    expect(logged.error).toHaveBeenCalledWith(
      '[Settings] Failed to load:',
      'settings.json is not valid JSON',
    );
    expect(i18n.locale).toBe('de');
    expect(welcome.welcomeShown).toBe(true);
    expect(happened).toEqual([]);
    expect(file.get('locale')).toBe('fr');
  });
});

describe('"Get Started"', () => {
  // Asking again would fail the same way: the error toast tells the user, and the answers
  // hold for this session.
  it('tells of a failed save and goes on with the answers given', async () => {
    const welcome = { welcomeShown: false };
    await startUp(welcome, checks);
    failSet = true;
    await completeOnboarding(welcome, checks, false, false);
    expect(welcome.welcomeShown).toBe(false);
    expect(toastStore.toasts.map((t) => [t.type, t.message])).toEqual([
      ['error', 'Deine Einstellungen konnten nicht gespeichert werden: disk full'],
    ]);
    expect(happened).toEqual(['update check']);
    expect(logged.error).toHaveBeenCalledWith('[Settings] Failed to save:', 'disk full');
  });

  it('saves the language shown at that moment and keeps the other settings', async () => {
    file.set('autoCheckUpdates', false);
    file.set('skippedVersion', '1.3.0');
    const welcome = { welcomeShown: false };
    await startUp(welcome, checks);
    i18n.locale = 'ja';
    await completeOnboarding(welcome, checks, false, false);
    expect(Object.fromEntries(file)).toMatchObject({
      analyticsEnabled: false,
      locale: 'ja',
      autoCheckUpdates: false,
      skippedVersion: '1.3.0',
      appearance: 'system',
      rememberCompression: false,
    });
  });

  it('completes once: Enter held down or Enter and a click save and report once', async () => {
    // A stored language, so that start-up itself saves nothing.
    file.set('locale', 'de');
    const welcome = { welcomeShown: false };
    await startUp(welcome, checks);
    const saves = () => bridge.invokedCommands().filter((cmd) => cmd === 'plugin:store|set');
    const before = saves().length;
    // The first answer is saved; every other one, during its save or after it, is too late.
    await Promise.all([
      completeOnboarding(welcome, checks, true, true),
      completeOnboarding(welcome, checks, false, false),
    ]);
    await completeOnboarding(welcome, checks, false, false);
    expect(welcome.welcomeShown).toBe(false);
    expect(saves().length - before).toBe(9);
    expect(file.get('analyticsEnabled')).toBe(true);
    expect(happened.filter((line) => line.startsWith('event app_started'))).toHaveLength(1);
    expect(happened.filter((line) => line === 'update check')).toHaveLength(1);
  });
});
