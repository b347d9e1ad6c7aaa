import { fireEvent, render, screen } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { deferred } from '../../testing/storeTests';
import type { CropRect } from '../../lib/types';
import { editorStore } from '../../stores/editor.svelte';
import { toastStore } from '../../stores/toast.svelte';
import CropEditor from './CropEditor.svelte';
import { hdClip, loadPoster, setUpEditorTests } from './editorTestKit';

setUpEditorTests();

const crop = () => [editorStore.cropX, editorStore.cropY, editorStore.cropW, editorStore.cropH];
const field = (name: string) =>
  document.querySelector<HTMLInputElement>(`[data-field="crop-${name}"]`)!;

/** The poster drawn at 480 × 270 at the page's (20, 10): one pointer pixel is 4 source pixels. */
async function renderWithPoster() {
  await loadPoster();
  render(CropEditor, { meta: hdClip });
  const box = screen.getByTestId('crop-box');
  vi.spyOn(box, 'getBoundingClientRect').mockReturnValue(new DOMRect(20, 10, 480, 270));
  return box;
}

async function gesture(box: HTMLElement, from: [number, number], to: [number, number]) {
  const at = ([x, y]: [number, number]) => ({ pointerId: 1, button: 0, clientX: x, clientY: y });
  await fireEvent.pointerDown(box, at(from));
  await fireEvent.pointerMove(box, at(to));
  await fireEvent.pointerUp(box, at(to));
}

describe('CropEditor gestures', () => {
  it('draws a rectangle in source pixels, either way round', async () => {
    const box = await renderWithPoster();
    await gesture(box, [320, 160], [120, 60]);
    expect(crop()).toEqual([400, 200, 800, 400]);
    expect(screen.getByTestId('crop-summary').textContent).toBe('800×400+400+200');
    expect(screen.getByText('Drag inside to move, draw outside to redraw')).toBeTruthy();
    expect(screen.getByTestId('crop-rect').getAttribute('style')).toContain('left: 20.8333');
  });

  it('moves a crop grabbed inside and stops it at the frame edge, size unchanged', async () => {
    const box = await renderWithPoster();
    await gesture(box, [120, 60], [320, 160]);
    await gesture(box, [200, 100], [210, 90]);
    expect(crop()).toEqual([440, 160, 800, 400]);

    await fireEvent.pointerDown(box, { pointerId: 1, button: 0, clientX: 200, clientY: 100 });
    expect(box.style.cursor).toBe('grabbing');
    await fireEvent.pointerMove(box, { pointerId: 1, button: 0, clientX: 900, clientY: 900 });
    await fireEvent.pointerUp(box, { pointerId: 1 });
    expect(crop()).toEqual([1120, 680, 800, 400]);
    expect(box.style.cursor).toBe('default');
  });

  it('keeps a narrow strip the encoder takes', async () => {
    const box = await renderWithPoster();
    // A short drag along the frame's edge: 8 × 160 source pixels.
    await gesture(box, [30, 20], [32, 60]);
    expect(crop()).toEqual([40, 40, 8, 160]);
    expect(toastStore.toasts).toEqual([]);
  });

  it('gives back the crop before a rectangle without height, and says why', async () => {
    const box = await renderWithPoster();
    await gesture(box, [120, 60], [320, 160]);
    expect(crop()).toEqual([400, 200, 800, 400]);

    // A drag along one row: 120 source pixels wide, none tall.
    const at = ([x, y]: [number, number]) => ({ pointerId: 1, button: 0, clientX: x, clientY: y });
    await fireEvent.pointerDown(box, at([30, 20]));
    await fireEvent.pointerMove(box, at([60, 20]));
    expect(crop()).toEqual([40, 40, 120, 0]);
    await fireEvent.pointerUp(box, at([60, 20]));
    expect(crop()).toEqual([400, 200, 800, 400]);
    expect(toastStore.toasts.map((toast) => [toast.type, toast.message])).toEqual([
      ['warning', 'Crop too small: it needs at least 2\u00a0×\u00a02 pixels.'],
    ]);
  });

  it('clears the crop on a tiny rectangle, as a click outside does', async () => {
    const box = await renderWithPoster();
    await gesture(box, [100, 50], [150, 100]);
    await gesture(box, [400, 200], [402, 202]);
    expect(crop()).toEqual([0, 0, 0, 0]);
    expect(box.style.cursor).toBe('crosshair');
    expect(toastStore.toasts).toEqual([]);
  });

  it('ignores buttons other than the primary one', async () => {
    const box = await renderWithPoster();
    await fireEvent.pointerDown(box, { pointerId: 1, button: 2, clientX: 100, clientY: 50 });
    await fireEvent.pointerMove(box, { pointerId: 1, button: 2, clientX: 300, clientY: 200 });
    expect(crop()).toEqual([0, 0, 0, 0]);
  });
});

describe('CropEditor on pixels that are not square', () => {
  // PAL 4:3: 720 × 576 stored, 768 × 576 on screen.
  const pal = { ...hdClip, width: 720, height: 576, aspectRatio: '4:3' };

  it('shows the picture at its shape on screen and maps a square drawn on it to stored pixels', async () => {
    await loadPoster();
    render(CropEditor, { meta: pal });
    const box = screen.getByTestId('crop-box');
    expect(box.getAttribute('style')).toContain(`aspect-ratio: ${768 / 576}`);
    // Drawn 480 × 360: a pointer pixel is 1.6 columns on screen, 1.5 stored ones, 1.6 rows.
    vi.spyOn(box, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 480, 360));
    await gesture(box, [140, 90], [320, 270]);
    // 180 × 180 pointer pixels: 288 × 288 on screen, of which 270 stored columns.
    expect(crop()).toEqual([210, 144, 270, 288]);
  });
});

describe('CropEditor fields and buttons', () => {
  it.each([
    ['w', '99999', [0, 0, 1920, 0]],
    ['h', '723', [0, 0, 0, 722]],
    ['x', '5', [4, 0, 0, 0]],
    ['y', '99999', [0, 1078, 0, 0]],
    ['w', '-3', [0, 0, 0, 0]],
    ['w', '', [0, 0, 0, 0]],
  ])('%s typed as %j gives the crop %j', async (name, value, expected) => {
    render(CropEditor, { meta: hdClip });
    field(name).value = value;
    await fireEvent.change(field(name));
    expect(crop()).toEqual(expected);
    expect(field(name).value).toBe(String(editorStore[`crop${name.toUpperCase()}` as 'cropW']));
  });

  it('takes the shortest side the encoder takes and lets a side be cleared', async () => {
    render(CropEditor, { meta: hdClip });
    field('w').value = '640';
    await fireEvent.change(field('w'));
    field('h').value = '3';
    await fireEvent.change(field('h'));
    expect(crop()).toEqual([0, 0, 640, 2]);
    expect(toastStore.toasts).toEqual([]);
    field('w').value = '0';
    await fireEvent.change(field('w'));
    expect(crop()).toEqual([0, 0, 0, 2]);
  });

  it('blocks letters but lets digits and named keys through', async () => {
    render(CropEditor, { meta: hdClip });
    expect(await fireEvent.keyDown(field('w'), { key: 'e' })).toBe(false);
    expect(await fireEvent.keyDown(field('w'), { key: '4' })).toBe(true);
    expect(await fireEvent.keyDown(field('w'), { key: 'Backspace' })).toBe(true);
  });

  it('shows the busy state while detecting and takes the answered rectangle', async () => {
    render(CropEditor, { meta: hdClip });
    const detection = deferred<CropRect>();
    bridge.invoke.mockReturnValueOnce(detection.promise);
    await fireEvent.click(screen.getByRole('button', { name: 'Auto-detect letterbox' }));

    const busy = screen.getByRole('button', { name: 'Detecting...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect(bridge.invoke).toHaveBeenCalledWith('detect_crop', { path: '/v/clip.mp4' });
    detection.resolve({ w: 1920, h: 800, x: 0, y: 140 });
    await vi.waitFor(() => expect(crop()).toEqual([0, 140, 1920, 800]));
    expect(screen.getByRole('button', { name: 'Auto-detect letterbox' })).toBeTruthy();
  });

  it('refuses a detected rectangle too small to encode', async () => {
    render(CropEditor, { meta: hdClip });
    bridge.invoke.mockResolvedValueOnce({ w: 0, h: 94, x: 1276, y: 0 });
    await fireEvent.click(screen.getByRole('button', { name: 'Auto-detect letterbox' }));
    await vi.waitFor(() => expect(toastStore.toasts).toHaveLength(1));
    expect(crop()).toEqual([0, 0, 0, 0]);
    expect(toastStore.toasts[0].message).toBe(
      'Crop too small: it needs at least 2\u00a0×\u00a02 pixels.',
    );
  });

  it('works without a poster and resets the crop with a toast only when one is set', async () => {
    render(CropEditor, { meta: hdClip });
    expect(screen.queryByTestId('crop-box')).toBeNull();
    await fireEvent.click(screen.getByRole('button', { name: 'Reset Crop' }));
    expect(toastStore.toasts).toEqual([]);

    field('w').value = '640';
    await fireEvent.change(field('w'));
    field('h').value = '360';
    await fireEvent.change(field('h'));
    await fireEvent.click(screen.getByRole('button', { name: 'Reset Crop' }));
    expect(crop()).toEqual([0, 0, 0, 0]);
    expect(toastStore.toasts.map((toast) => toast.message)).toEqual(['Crop reset']);
  });
});
