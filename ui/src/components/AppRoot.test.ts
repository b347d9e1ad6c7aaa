import { fireEvent, render, screen } from '@testing-library/svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import { UP_TO_DATE } from '../testing/updateInfo';
import { screenStore } from '../stores/screen.svelte';
import AppRoot from './AppRoot.svelte';

setUpStoreTests({ analyticsEnabled: false });

// The settings file and the native side as the page meets them.
let file: Map<string, unknown>;

beforeEach(() => {
  file = new Map();
  localStorage.clear();
  screenStore.goHome();
  Object.assign(screenStore, { welcomeShown: false, settingsShown: false, aboutShown: false });
  bridge.invoke.mockImplementation(async (cmd, args = {}) => {
    switch (cmd) {
      case 'plugin:store|load':
        return 1;
      case 'plugin:store|get':
        return [file.get(args.key as string) ?? null, file.has(args.key as string)];
      case 'plugin:store|set':
        file.set(args.key as string, args.value);
        return null;
      case 'check_for_updates':
        return UP_TO_DATE;
      case 'check_arch_mismatch':
        return { mismatch: true, compiledArch: 'x86_64', nativeArch: 'arm64' };
      case 'get_native_download_url':
        return 'https://example.test/quorvane-arm64';
      case 'probe_video':
        throw 'No video stream found';
    }
    return null;
  });
});

const asked = (cmd: string) => bridge.invokedCommands().includes(cmd);

describe('start-up', () => {
  it('a first start shows Welcome; "Get Started" runs the update check, not the architecture check', async () => {
    render(AppRoot);
    const getStarted = await screen.findByRole('button', { name: 'Get Started' });
    expect(asked('check_for_updates') || asked('check_arch_mismatch')).toBe(false);

    await fireEvent.click(getStarted);
    await vi.waitFor(() => expect(asked('check_for_updates')).toBe(true));
    expect(screen.queryByRole('button', { name: 'Get Started' })).toBeNull();
    expect(asked('check_arch_mismatch')).toBe(false);
    expect(file.get('onboardingCompleted')).toBe(true);
  });

  it('a later start runs both checks and shows the architecture banner', async () => {
    file.set('onboardingCompleted', true);
    file.set('locale', 'en');
    render(AppRoot);
    expect(await screen.findByText('Download Native Version')).toBeTruthy();
    expect(asked('check_for_updates')).toBe(true);
    expect(screen.queryByRole('button', { name: 'Get Started' })).toBeNull();
  });
});

describe('the page language', () => {
  it.each([
    ['de', 'de'],
    ['pt', 'pt-BR'],
    ['zh', 'zh-CN'],
  ])('follows the chosen language %s as %s', async (locale, tag) => {
    file.set('onboardingCompleted', true);
    file.set('locale', locale);
    render(AppRoot);
    await vi.waitFor(() => expect(document.documentElement.lang).toBe(tag));
    const { i18n } = await import('../i18n/i18n.svelte');
    i18n.locale = 'en';
    await vi.waitFor(() => expect(document.documentElement.lang).toBe('en'));
  });
});

describe('the layers', () => {
  it('About opened over Settings lies on top, and Escape closes both', async () => {
    file.set('onboardingCompleted', true);
    render(AppRoot);
    await fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    await fireEvent.click(screen.getByRole('button', { name: 'About' }));
    const layers = [...document.querySelectorAll('[data-testid$="-screen"]')].map((layer) =>
      layer.getAttribute('data-testid'),
    );
    expect(layers).toEqual(['settings-screen', 'about-screen']);
    await fireEvent.keyDown(window, { key: 'Escape' });
    expect(document.querySelector('[data-testid$="-screen"]')).toBeNull();
  });

  it('a failed probe shows the error panel with the home button; Try Again leads to the drop zone', async () => {
    file.set('onboardingCompleted', true);
    render(AppRoot);
    expect(screen.queryByRole('button', { name: 'Start over' })).toBeNull();
    await screenStore.loadSingleFile('/v/notes.mp4');
    expect(await screen.findByText('Something went wrong')).toBeTruthy();
    expect(screen.getByText('Failed to load video: No video stream found')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Start over' })).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(await screen.findByText('Drop your videos here')).toBeTruthy();
  });
});
