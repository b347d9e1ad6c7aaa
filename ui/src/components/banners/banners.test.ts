import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { setUpStoreTests } from '../../testing/storeTests';
import { ARCH_DISMISSED_KEY } from '../../lib/archCheck';
import { updateStore } from '../../stores/update.svelte';
import ArchBanner from './ArchBanner.svelte';
import UpdateBanner from './UpdateBanner.svelte';

setUpStoreTests({ analyticsEnabled: false });
let banner: ReturnType<typeof mount>;
afterEach(() => unmount(banner));

const offer = {
  updateAvailable: true,
  currentVersion: '1.2.1',
  latestVersion: '1.3.0',
  downloadUrl: 'http://127.0.0.1/quorvane/releases/Quorvane_1.3.0_amd64.sh',
  releaseNotes: '',
  releaseDate: '',
};
const opened = () =>
  bridge.invoke.mock.calls
    .filter(([cmd]) => cmd === 'plugin:opener|open_url')
    .map(([, a]) => a!.url);

describe('UpdateBanner', () => {
  beforeEach(() => {
    Object.assign(updateStore, {
      updateInfo: offer,
      dismissed: false,
      isDownloading: false,
      downloadPercent: 0,
      downloadError: null,
      downloadComplete: false,
      installerNotStarted: null,
    });
    banner = mount(UpdateBanner, { target: document.body });
  });

  const state = () =>
    (document.querySelector('[data-state]') as HTMLElement | null)?.dataset.state ?? null;
  const closable = () => !!document.querySelector('[data-testid="update-banner-close"]');

  it.each([
    ['offer', {}, true],
    ['downloading', { isDownloading: true, downloadPercent: 37 }, false],
    ['failed', { downloadError: 'Download failed: HTTP 500' }, true],
    ['complete', { downloadComplete: true, downloadError: 'stale' }, true],
    ['not-started', { installerNotStarted: { reason: 'r', path: '/p' } }, true],
    [null, { updateInfo: { ...offer, updateAvailable: false } }, false],
    [null, { dismissed: true }, false],
  ])('shows %s for %o', (expected, values, withClose) => {
    Object.assign(updateStore, values);
    flushSync();
    expect(state()).toBe(expected);
    expect(closable()).toBe(withClose);
  });

  it('draws the percentage and the bar while downloading, without the failure text', () => {
    Object.assign(updateStore, { isDownloading: true, downloadPercent: 37 });
    flushSync();
    expect(document.querySelector('[data-testid="download-percent"]')!.textContent).toBe('37%');
    expect(document.querySelector<HTMLElement>('[style*="width"]')!.style.width).toBe('37%');
    Object.assign(updateStore, {
      isDownloading: false,
      downloadError: 'Download failed: HTTP 500',
    });
    flushSync();
    expect(document.body.textContent).not.toContain('HTTP 500');
  });

  it('says why a downloaded installer could not be started and where it is, offering no retry', () => {
    Object.assign(updateStore, {
      installerNotStarted: {
        reason: 'no program is set up to open it (xdg-open exit status 3)',
        path: '/run/user/1000/quorvane-updates/Quorvane_1.3.0_amd64.sh',
      },
    });
    flushSync();
    const text = document.querySelector('[data-testid="update-banner"]')!.textContent!;
    expect(text).toContain(
      'The installer was downloaded, but it could not be started: no program is set up to open ' +
        'it (xdg-open exit status 3)',
    );
    expect(document.querySelector('[data-testid="installer-path"]')!.textContent!.trim()).toBe(
      '/run/user/1000/quorvane-updates/Quorvane_1.3.0_amd64.sh',
    );
    expect(text).not.toContain('Download failed');
    expect(text).not.toContain('Retry');
    expect(text).toContain('Visit website');
  });

  it('links to the changelog and, after a failure, to the download page', () => {
    [...document.querySelectorAll('button')]
      .find((b) => b.textContent!.includes('Changelog'))!
      .click();
    updateStore.downloadError = 'x';
    flushSync();
    [...document.querySelectorAll('button')]
      .find((b) => b.textContent!.includes('Visit website'))!
      .click();
    expect(opened()).toEqual([
      'https://quorvane.tindrel.com/changelog/',
      'https://quorvane.tindrel.com/download/?utm_source=quorvane&utm_medium=app&utm_campaign=update-fallback',
    ]);
  });
});

describe('ArchBanner', () => {
  it('opens the native build, and Dismiss snoozes and hides it', () => {
    localStorage.clear();
    let dismissed = false;
    banner = mount(ArchBanner, {
      target: document.body,
      props: {
        downloadUrl: 'https://dist/Quorvane_1.3.0_arm64.sh',
        compiledArch: 'x86_64',
        nativeArch: 'arm64',
        onDismiss: () => (dismissed = true),
      },
    });
    expect(document.body.textContent).toContain(
      "You're running the x86_64 version on arm64 hardware.",
    );
    const button = (text: string) =>
      [...document.querySelectorAll('button')].find((b) => b.textContent!.includes(text))!;
    button('Download Native Version').click();
    expect(opened()).toEqual(['https://dist/Quorvane_1.3.0_arm64.sh']);
    expect(dismissed).toBe(false);
    const before = Date.now();
    button('Dismiss').click();
    expect(dismissed).toBe(true);
    expect(Number(localStorage.getItem(ARCH_DISMISSED_KEY))).toBeGreaterThanOrEqual(before);
  });
});
