import { fireEvent, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../../i18n/i18n.svelte';
import * as bridge from '../../testing/fakeBridge';
import { setUpStoreTests } from '../../testing/storeTests';
import { bulkStore } from '../../stores/bulk.svelte';
import { dragDropStore } from '../../stores/dragDrop.svelte';
import DropZone from './DropZone.svelte';

const logged = setUpStoreTests({ analyticsEnabled: false });

afterEach(() => {
  dragDropStore.reset();
  bulkStore.reset();
  i18n.locale = 'en';
});

function zone() {
  const callbacks = { onFileSelected: vi.fn(), onBulkFiles: vi.fn() };
  return { ...render(DropZone, callbacks), callbacks };
}

describe('the drop zone', () => {
  it('shows the formats and follows the drag state and the language', async () => {
    const { getByRole } = zone();
    const box = getByRole('button');
    expect(box.textContent).toContain('Drop your videos here');
    expect(box.textContent).toContain('MP4, MOV, AVI, MKV, WEBM, GIF');
    dragDropStore.isDragging = true;
    await tick();
    expect(box.textContent).toContain('Drop it here!');
    expect(box.className).toContain('scale-[1.02]');
    i18n.locale = 'de';
    await i18n.ready();
    await tick();
    expect(box.textContent).not.toContain('Drop it here!');
  });

  it('counts the files of a set while they are read, under the drag state', async () => {
    const { getByRole, getByTestId } = zone();
    const box = getByRole('button');
    bulkStore.readTotal = 200;
    bulkStore.readDone = 37;
    await tick();
    expect(box.dataset.reading).toBe('true');
    expect(box.textContent).toContain('Reading files...');
    expect(getByTestId('drop-zone-read').textContent?.trim()).toBe('37 of 200');
    expect(box.textContent).not.toContain('or click to browse');
    dragDropStore.isDragging = true;
    await tick();
    expect(box.textContent).toContain('Drop it here!');
    expect(getByTestId('drop-zone-read').textContent?.trim()).toBe('37 of 200');
    bulkStore.readDone = 200;
    dragDropStore.isDragging = false;
    await tick();
    expect(box.textContent).toContain('Drop your videos here');
  });

  it.each([
    ['two paths', ['/v/a.mp4', '/v/b.mov'], null, ['/v/a.mp4', '/v/b.mov']],
    ['a one-path list', ['/v/a.mp4'], '/v/a.mp4', null],
    ['a plain path', '/v/a.mp4', '/v/a.mp4', null],
    ['a cancel', null, null, null],
    ['an empty path', '', null, null],
    ['an empty list', [], null, null],
  ])('a dialog answering %s', async (_name, answer, single, bulk) => {
    bridge.invoke.mockResolvedValue(answer);
    const { getByRole, callbacks } = zone();
    await fireEvent.click(getByRole('button'));
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:dialog|open', {
      options: {
        title: 'Select video files',
        multiple: true,
        filters: [{ name: 'Video Files', extensions: ['mp4', 'mov', 'avi', 'mkv', 'webm', 'gif'] }],
      },
    });
    await tick();
    await tick();
    if (single) expect(callbacks.onFileSelected).toHaveBeenCalledExactlyOnceWith(single);
    else expect(callbacks.onFileSelected).not.toHaveBeenCalled();
    if (bulk) expect(callbacks.onBulkFiles).toHaveBeenCalledExactlyOnceWith(bulk);
    else expect(callbacks.onBulkFiles).not.toHaveBeenCalled();
  });

  it('a failing dialog does nothing but log', async () => {
    bridge.invoke.mockRejectedValue('no dialog');
    const { getByRole, callbacks } = zone();
    await fireEvent.click(getByRole('button'));
    await vi.waitFor(() => expect(logged.error).toHaveBeenCalled());
    expect(callbacks.onFileSelected).not.toHaveBeenCalled();
    expect(callbacks.onBulkFiles).not.toHaveBeenCalled();
  });
});
