import { beforeEach, describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { deferred, setUpStoreTests } from '../testing/storeTests';
import type { UpdateInfo } from '../lib/updater';
import { settingsStore, DEFAULT_SETTINGS } from './settings.svelte';
import { UPDATE_CHECK_INTERVAL_MS, UpdateStore } from './update.svelte';

const offer: UpdateInfo = {
  updateAvailable: true,
  currentVersion: '1.2.1',
  latestVersion: '1.3.0',
  downloadUrl: 'http://127.0.0.1/quorvane/releases/Quorvane_1.3.0_amd64.sh',
  releaseNotes: 'notes',
  releaseDate: '2026-12-01',
};
const noUpdate: UpdateInfo = {
  ...offer,
  updateAvailable: false,
  latestVersion: '',
  downloadUrl: '',
};

// The shell side: the settings file as a map, and answers for the updater commands.
const shell = {
  file: new Map<string, unknown>(),
  check: async (): Promise<unknown> => offer,
  download: async (): Promise<unknown> => null,
  failSet: false,
};

const logged = setUpStoreTests({ analyticsEnabled: true });

beforeEach(async () => {
  shell.file.clear();
  shell.check = async () => offer;
  shell.download = async () => null;
  shell.failSet = false;
  bridge.invoke.mockImplementation(async (cmd, args = {}) => {
    switch (cmd) {
      case 'plugin:store|load':
        return 3;
      case 'plugin:store|get':
        return [null, false];
      case 'plugin:store|set':
        if (shell.failSet) throw 'write failed';
        shell.file.set(args.key as string, args.value);
        return null;
      case 'check_for_updates':
        return shell.check();
      case 'download_update':
        return shell.download();
    }
    return null;
  });
  await settingsStore.loadSettings();
  await settingsStore.saveSettings({ ...DEFAULT_SETTINGS, analyticsEnabled: true });
  shell.file.clear();
  bridge.invoke.mockClear();
});

const checks = () => bridge.invokedCommands().filter((c) => c === 'check_for_updates').length;

describe('updateStore.checkForUpdates', () => {
  it.each([
    ['never checked, automatic on', 0, true, false, 1],
    ['checked six days ago', Date.now() - 6 * 86_400_000, true, false, 0],
    ['checked eight days ago', Date.now() - 8 * 86_400_000, true, false, 1],
    ['automatic checks off', 0, false, false, 0],
    ['forced, checked a minute ago', Date.now() - 60_000, true, true, 1],
    ['forced with automatic checks off', Date.now(), false, true, 1],
  ])('%s: %i request(s)', async (_name, lastUpdateCheck, autoCheckUpdates, force, expected) => {
    settingsStore.lastUpdateCheck = lastUpdateCheck;
    settingsStore.autoCheckUpdates = autoCheckUpdates;
    const store = new UpdateStore();
    const before = Date.now();
    expect(await store.checkForUpdates(force)).toBe(expected ? 'available' : 'skipped');
    expect(checks()).toBe(expected);
    if (expected) {
      expect(store.updateInfo).toEqual(offer);
      expect(store.showBanner).toBe(true);
      // All nine settings saved, the check time among them.
      expect([...shell.file.keys()]).toHaveLength(9);
      expect(shell.file.get('lastUpdateCheck')).toBeGreaterThanOrEqual(before);
      expect(shell.file.get('autoCheckUpdates')).toBe(autoCheckUpdates);
    } else {
      expect(store.updateInfo).toBeNull();
      expect(shell.file.size).toBe(0);
    }
  });

  it('runs one check at a time: a forced one that arrives meanwhile answers its outcome', async () => {
    const store = new UpdateStore();
    const answer = deferred<unknown>();
    shell.check = () => answer.promise;
    const first = store.checkForUpdates();
    expect(store.isChecking).toBe(true);
    const forced = store.checkForUpdates(true);
    expect(checks()).toBe(1);
    answer.resolve({ ...offer, updateAvailable: false });
    expect(await Promise.all([first, forced])).toEqual(['up_to_date', 'up_to_date']);
    expect(checks()).toBe(1);
    expect(store.isChecking).toBe(false);
    expect(store.showBanner).toBe(false);
  });

  it('tells a check that reached no manifest from an up-to-date one', async () => {
    const store = new UpdateStore();
    shell.check = async () => noUpdate;
    expect(await store.checkForUpdates(true)).toBe('failed');
    expect(store.showBanner).toBe(false);
  });

  it('hides a skipped version but offers a newer one', async () => {
    settingsStore.skippedVersion = '1.3.0';
    const store = new UpdateStore();
    await store.checkForUpdates(true);
    expect(store.showBanner).toBe(false);

    const fresh = new UpdateStore();
    shell.check = async () => ({ ...offer, latestVersion: '1.4.0' });
    await fresh.checkForUpdates(true);
    expect(fresh.showBanner).toBe(true);
  });

  it('keeps a dismissed banner hidden when a later check finds the update', async () => {
    const store = new UpdateStore();
    await store.checkForUpdates(true);
    store.dismiss();
    await store.checkForUpdates(true);
    expect(store.updateInfo?.updateAvailable).toBe(true);
    expect(store.showBanner).toBe(false);
  });

  it('swallows a failing command and keeps the earlier answer and check time', async () => {
    const store = new UpdateStore();
    await store.checkForUpdates(true);
    const recorded = settingsStore.lastUpdateCheck;
    shell.file.clear();
    shell.check = async () => {
      throw 'bridge down';
    };
    await expect(store.checkForUpdates(true)).resolves.toBe('failed');
    expect(store.updateInfo).toEqual(offer);
    expect(settingsStore.lastUpdateCheck).toBe(recorded);
    expect(shell.file.size).toBe(0);
    expect(store.isChecking).toBe(false);
  });

  it('swallows a failing save and keeps the answer', async () => {
    shell.failSet = true;
    const store = new UpdateStore();
    await expect(store.checkForUpdates(true)).resolves.toBe('available');
    expect(store.updateInfo).toEqual(offer);
    expect(store.isChecking).toBe(false);
    expect(logged.warn).toHaveBeenCalled();
  });
});

describe('updateStore.downloadUpdate', () => {
  async function offered() {
    const store = new UpdateStore();
    await store.checkForUpdates(true);
    bridge.invoke.mockClear();
    return store;
  }

  it('follows the progress, completes and sends update_downloaded', async () => {
    const store = await offered();
    const answer = deferred<unknown>();
    shell.download = () => answer.promise;
    const running = store.downloadUpdate();
    expect(store.isDownloading).toBe(true);
    expect(bridge.invoke).toHaveBeenCalledWith('download_update', { url: offer.downloadUrl });
    bridge.emit('download-update-progress', { percent: 41.6, downloadedBytes: 1, totalBytes: 2 });
    expect(store.downloadPercent).toBe(42);
    // A second download while one runs is not started.
    await store.downloadUpdate();
    expect(bridge.invokedCommands().filter((c) => c === 'download_update')).toHaveLength(1);
    answer.resolve(null);
    await running;
    expect(store.downloadComplete).toBe(true);
    expect(store.isDownloading).toBe(false);
    expect(bridge.invoke).toHaveBeenLastCalledWith('plugin:analytics|track_event', {
      name: 'update_downloaded',
      props: { version: '1.3.0' },
    });
    // Late progress only moves the percentage.
    bridge.emit('download-update-progress', { percent: 100, downloadedBytes: 2, totalBytes: 2 });
    expect(store.downloadPercent).toBe(100);
    expect(store.downloadComplete).toBe(true);
  });

  it('keeps the failure text and starts afresh on a retry', async () => {
    const store = await offered();
    shell.download = async () => {
      throw 'Download failed: HTTP 500 Internal Server Error';
    };
    await store.downloadUpdate();
    expect(store.downloadError).toBe('Download failed: HTTP 500 Internal Server Error');
    expect(store.downloadComplete).toBe(false);

    const answer = deferred<unknown>();
    shell.download = () => answer.promise;
    bridge.emit('download-update-progress', { percent: 80, downloadedBytes: 1, totalBytes: 1 });
    const retry = store.downloadUpdate();
    expect(store.downloadError).toBeNull();
    expect(store.downloadPercent).toBe(0);
    answer.resolve(null);
    await retry;
    expect(store.downloadComplete).toBe(true);
  });

  // Only a whole installer the system could not start is told apart from a failed download.
  it.each([
    [
      'Failed to open installer: no program is set up to open it (xdg-open exit status 3). ' +
        'The installer is kept at /run/user/1000/quorvane-updates/Quorvane 1.3.0.sh',
      {
        reason: 'no program is set up to open it (xdg-open exit status 3)',
        path: '/run/user/1000/quorvane-updates/Quorvane 1.3.0.sh',
      },
    ],
    [
      'Failed to open installer: xdg-open was not found on PATH (it comes with the xdg-utils ' +
        'package). The installer is kept at /tmp/a. The installer is kept at b/Q.sh',
      {
        reason: 'xdg-open was not found on PATH (it comes with the xdg-utils package)',
        path: '/tmp/a. The installer is kept at b/Q.sh',
      },
    ],
    ['Failed to open installer: No such file or directory', null],
    ['Download stream error: The installer is kept at nowhere', null],
  ])('%s', async (failure, kept) => {
    const store = await offered();
    shell.download = async () => {
      throw failure;
    };
    await store.downloadUpdate();
    expect(store.installerNotStarted).toEqual(kept);
    expect(store.downloadError).toBe(kept ? null : failure);
    expect(store.downloadComplete).toBe(false);
    expect(bridge.invokedCommands()).not.toContain('plugin:analytics|track_event');

    // A new download starts from nothing.
    const answer = deferred<unknown>();
    shell.download = () => answer.promise;
    const again = store.downloadUpdate();
    expect(store.installerNotStarted).toBeNull();
    answer.resolve(null);
    await again;
    expect(store.downloadComplete).toBe(true);
  });

  it('does nothing without an address', async () => {
    shell.check = async () => ({ ...offer, downloadUrl: '' });
    const store = await offered();
    await store.downloadUpdate();
    expect(bridge.invokedCommands()).not.toContain('download_update');
    expect(store.isDownloading).toBe(false);
  });
});

describe('updateStore.skipVersion', () => {
  it('hides the banner and stores the version with the other eight settings', async () => {
    const store = new UpdateStore();
    await store.checkForUpdates(true);
    shell.file.clear();
    await store.skipVersion();
    expect(store.showBanner).toBe(false);
    expect(shell.file.get('skippedVersion')).toBe('1.3.0');
    expect(shell.file.size).toBe(9);
  });

  it('lets a failing save reach the caller', async () => {
    const store = new UpdateStore();
    await store.checkForUpdates(true);
    shell.failSet = true;
    await expect(store.skipVersion()).rejects.toBe('write failed');
    expect(store.dismissed).toBe(true);
  });
});
