import { beforeEach, describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import { ARCH_DISMISSED_KEY, checkArchMismatch, rememberArchDismissal } from './archCheck';

setUpStoreTests({ analyticsEnabled: false });

const arm = { mismatch: true, compiledArch: 'x86_64', nativeArch: 'arm64' };
let arch: unknown;
let nativeUrl: () => Promise<unknown>;

beforeEach(() => {
  localStorage.clear();
  arch = arm;
  nativeUrl = async () => 'https://dist/quorvane/releases/Quorvane_1.3.0_arm64.sh';
  bridge.invoke.mockImplementation(async (cmd) => {
    if (cmd === 'check_arch_mismatch') return arch;
    if (cmd === 'get_native_download_url') return nativeUrl();
    throw `unexpected ${cmd}`;
  });
});

describe('checkArchMismatch', () => {
  it('offers the native build with both labels', async () => {
    expect(await checkArchMismatch()).toEqual({
      downloadUrl: 'https://dist/quorvane/releases/Quorvane_1.3.0_arm64.sh',
      compiledArch: 'x86_64',
      nativeArch: 'arm64',
    });
  });

  it('falls back to the download page when the native address cannot be had', async () => {
    nativeUrl = async () => {
      throw 'no release';
    };
    expect((await checkArchMismatch())?.downloadUrl).toBe(
      'https://quorvane.tindrel.com/download/?utm_source=quorvane&utm_medium=app&utm_campaign=arch-mismatch',
    );
  });

  it('shows nothing and stores nothing without a mismatch or when the check fails', async () => {
    arch = { mismatch: false, compiledArch: 'x86_64', nativeArch: 'x86_64' };
    expect(await checkArchMismatch()).toBeNull();
    arch = Promise.reject('bridge down');
    expect(await checkArchMismatch()).toBeNull();
    expect(bridge.invokedCommands()).not.toContain('get_native_download_url');
    expect(localStorage.length).toBe(0);
  });

  const day = 86_400_000;
  it.each([
    ['dismissed six days ago', String(Date.now() - 6 * day), false],
    ['dismissed eight days ago', String(Date.now() - 8 * day), true],
    ['a stored value that is no number', 'soon', true],
    ['an empty stored value', '', true],
  ])('%s: checks = %s', async (_name, stored, checks) => {
    localStorage.setItem(ARCH_DISMISSED_KEY, stored);
    const state = await checkArchMismatch();
    expect(bridge.invokedCommands().includes('check_arch_mismatch')).toBe(checks);
    expect(state !== null).toBe(checks);
  });

  it('a dismissal snoozes the next check', async () => {
    rememberArchDismissal(1_700_000_000_000);
    expect(localStorage.getItem(ARCH_DISMISSED_KEY)).toBe('1700000000000');
    rememberArchDismissal();
    expect(await checkArchMismatch()).toBeNull();
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});
