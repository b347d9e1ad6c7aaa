import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { editorStore } from '../../stores/editor.svelte';
import { toastStore } from '../../stores/toast.svelte';
import WatermarkEditor from './WatermarkEditor.svelte';
import { hdClip, loadPoster, setUpEditorTests } from './editorTestKit';

setUpEditorTests();

const LOGO = btoa('\x89PNG logo');

/** The open dialog answers `chosen`; reading the file answers LOGO or fails. */
function answer(chosen: string | null, readable = true) {
  bridge.invoke.mockImplementation(async (cmd) => {
    if (cmd === 'plugin:dialog|open') return chosen;
    if (cmd === 'plugin:fs|read_file') {
      if (readable) return LOGO;
      throw 'No such file or directory';
    }
    return null;
  });
}

const image = () => screen.queryByTestId('watermark-image');

describe('WatermarkEditor', () => {
  it('chooses a PNG through the dialog and draws it at the bottom right of the poster', async () => {
    await loadPoster();
    render(WatermarkEditor, { meta: hdClip });
    answer('/img/logo.png');
    await fireEvent.click(screen.getByRole('button', { name: 'Upload PNG' }));

    expect(bridge.invoke).toHaveBeenCalledWith('plugin:dialog|open', {
      options: {
        title: 'Upload PNG',
        multiple: false,
        filters: [{ name: 'PNG Image', extensions: ['png'] }],
      },
    });
    await vi.waitFor(() => expect(image()).not.toBeNull());
    expect(image()!.getAttribute('src')).toBe(`data:image/png;base64,${LOGO}`);
    const style = image()!.getAttribute('style');
    for (const part of ['width: 15%', 'opacity: 0.8', 'right: 4%', 'bottom: 4%']) {
      expect(style).toContain(part);
    }
    expect(screen.getByTestId('watermark-area').getAttribute('style')).toContain('width: 100%');
  });

  it('does nothing when the dialog is cancelled', async () => {
    render(WatermarkEditor, { meta: hdClip });
    answer(null);
    await fireEvent.click(screen.getByRole('button', { name: 'Upload PNG' }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(editorStore.watermarkPath).toBe('');
    expect(bridge.invokedCommands()).toEqual(['plugin:dialog|open']);
  });

  it('keeps an unreadable image chosen, with its controls but no preview', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await loadPoster();
    render(WatermarkEditor, { meta: hdClip });
    answer('/img/gone.png', false);
    await fireEvent.click(screen.getByRole('button', { name: 'Upload PNG' }));

    await vi.waitFor(() => expect(screen.getByText('Position')).toBeTruthy());
    expect(editorStore.watermarkPath).toBe('/img/gone.png');
    expect(image()).toBeNull();
    vi.restoreAllMocks();
  });

  it('places the watermark inside a set crop', async () => {
    await loadPoster();
    Object.assign(editorStore, { cropX: 480, cropY: 270, cropW: 960, cropH: 540 });
    answer('/img/logo.png');
    await editorStore.setWatermark('/img/logo.png');
    editorStore.watermarkPosition = 'top-left';
    render(WatermarkEditor, { meta: hdClip });

    const area = screen.getByTestId('watermark-area').getAttribute('style')!;
    for (const part of ['left: 25%', 'top: 25%', 'width: 50%', 'height: 50%']) {
      expect(area).toContain(part);
    }
    expect(image()!.getAttribute('style')).toContain('left: 4%');
  });

  it('sets the position, opacity and size and keeps them through Remove', async () => {
    answer('/img/logo.png');
    await editorStore.setWatermark('/img/logo.png');
    render(WatermarkEditor, { meta: hdClip });

    const topCenter = screen.getByRole('button', { name: 'Top Center' });
    await fireEvent.click(topCenter);
    expect(editorStore.watermarkPosition).toBe('top-center');
    expect(topCenter.classList.contains('pos-active')).toBe(true);
    expect(topCenter.getAttribute('title')).toBe('Top Center');

    const [opacity, size] = screen.getAllByRole('slider') as HTMLInputElement[];
    await fireEvent.input(opacity, { target: { value: '45' } });
    await fireEvent.input(size, { target: { value: '30' } });
    expect(editorStore.getSettings()).toMatchObject({
      watermarkOpacity: 0.45,
      watermarkScale: 0.3,
    });
    expect(screen.getByTestId('opacity').textContent).toBe('45%');

    await fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(editorStore.watermarkPath).toBe('');
    expect(toastStore.toasts.map((toast) => toast.message)).toEqual(['Watermark removed']);
    expect([editorStore.watermarkPosition, editorStore.watermarkOpacity]).toEqual([
      'top-center',
      45,
    ]);
    expect(screen.queryByText('Position')).toBeNull();

    await fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(toastStore.toasts).toHaveLength(1);
  });
});
