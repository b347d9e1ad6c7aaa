import { describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import { toastStore } from '../stores/toast.svelte';
import { addressLabel, openPath, openUrl } from './system';

setUpStoreTests({ analyticsEnabled: false });

describe('opening with the system', () => {
  const why = 'xdg-open was not found on PATH (it comes with the xdg-utils package)';
  it.each([
    [
      'an address',
      () => openUrl('https://quorvane.tindrel.com/legal/?utm_source=quorvane#top'),
      `Failed to open https://quorvane.tindrel.com/legal/?utm_source=quorvane#top: ${why}`,
      `Could not open quorvane.tindrel.com/legal/: ${why}`,
    ],
    [
      'a file, named as the caller says',
      () => openPath('/home/me/clip-squeezed.mp4', 'clip-squeezed.mp4'),
      `Failed to open /home/me/clip-squeezed.mp4: ${why}`,
      `Could not open clip-squeezed.mp4: ${why}`,
    ],
    [
      'a folder whose name is not UTF-8',
      () => openPath('/home/me/caf\uF7E9'),
      `Failed to open /home/me/caf\uF7E9: ${why}`,
      `Could not open /home/me/café: ${why}`,
    ],
    [
      'a refusal with its own sentence, kept whole',
      () => openUrl('file:///etc/passwd'),
      'Not allowed to open file:///etc/passwd: the scheme "file" is not allowed',
      'Could not open file:///etc/passwd: Not allowed to open file:///etc/passwd: the scheme "file" is not allowed',
    ],
  ])('%s: an error toast that stays names it and says why', async (_, open, failure, toast) => {
    toastStore.clear();
    bridge.invoke.mockRejectedValue(failure);
    expect(await open()).toBe(false);
    expect(
      toastStore.toasts.map(({ type, message, autoDismiss }) => [type, message, autoDismiss]),
    ).toEqual([['error', toast, 0]]);
  });

  it('shows nothing when it opens', async () => {
    toastStore.clear();
    expect(await openUrl('https://quorvane.tindrel.com/')).toBe(true);
    expect(await openPath('/home/me')).toBe(true);
    expect(toastStore.toasts).toEqual([]);
  });

  it.each([
    ['https://quorvane.tindrel.com/?utm_source=quorvane', 'quorvane.tindrel.com'],
    ['https://tindrel.com/team/?x=1', 'tindrel.com/team/'],
    ['mailto:team@tindrel.com?subject=hi', 'mailto:team@tindrel.com'],
    ['not an address', 'not an address'],
  ])('names %s as %s', (url, label) => {
    expect(addressLabel(url)).toBe(label);
  });
});
