import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../testing/fakeBridge';
import type { VideoInfo } from '../../lib/types';
import { editorStore } from '../../stores/editor.svelte';
import { toastStore } from '../../stores/toast.svelte';
import TrimEditor from './TrimEditor.svelte';
import { hdClip } from './editorTestKit';

const meta: VideoInfo = { ...hdClip, width: 1280, height: 720 };

const field = (name: string) => document.querySelector<HTMLInputElement>(`[data-field="${name}"]`)!;
const text = (name: string) => document.querySelector(`[data-field="${name}"]`)!.textContent;

async function typeInto(name: string, value: string, leave: 'blur' | 'Enter' = 'blur') {
  // Events run inside a flush, which would first redraw the field from a pending store change.
  await tick();
  const input = field(name);
  input.focus();
  input.value = value;
  if (leave === 'Enter') await fireEvent.keyDown(input, { key: 'Enter' });
  else await fireEvent.blur(input);
}

beforeEach(() => {
  editorStore.reset();
  toastStore.clear();
});

afterEach(cleanup);

describe('TrimEditor fields', () => {
  it('applies a typed start and end and shows the kept length', async () => {
    render(TrimEditor, { meta });
    await typeInto('start-time', '0:10');
    await typeInto('end-time', '20', 'Enter');

    expect([editorStore.trimStart, editorStore.trimEnd]).toEqual([10, 20]);
    expect([field('start-time').value, field('end-time').value]).toEqual(['0:10.0', '0:20.0']);
    expect([field('start-frame').value, field('end-frame').value]).toEqual(['300', '600']);
    expect(text('length')).toBe('0:10');
    expect(text('length-frames')).toBe('300 frames');
  });

  it('names a kept length of one frame in the singular', async () => {
    render(TrimEditor, { meta: { ...meta, fps: 10 } });
    editorStore.trimEnd = 0.1;
    await tick();
    expect(text('length-frames')).toBe('1 frame');
    editorStore.trimEnd = 0.2;
    await tick();
    expect(text('length-frames')).toBe('2 frames');
  });

  it('rewrites the field with the current value when nothing can be read', async () => {
    render(TrimEditor, { meta });
    editorStore.trimStart = 5;
    await typeInto('start-time', ':30');
    expect(editorStore.trimStart).toBe(5);
    expect(field('start-time').value).toBe('0:05.0');
  });

  it('takes an end near the duration, or the last frame, as the end of the video', async () => {
    render(TrimEditor, { meta });
    editorStore.trimEnd = 30;
    await typeInto('end-time', '59.96');
    expect(editorStore.trimEnd).toBe(0);
    expect(field('end-time').value).toBe('1:00.0');

    editorStore.trimEnd = 30;
    await tick();
    field('end-frame').value = '1799';
    await fireEvent.change(field('end-frame'));
    expect(editorStore.trimEnd).toBe(0);
  });

  it('keeps the start before the end when typed past it', async () => {
    render(TrimEditor, { meta });
    editorStore.trimEnd = 20;
    await typeInto('start-time', '45');
    expect(editorStore.trimStart).toBeCloseTo(19.9, 9);
    field('start-frame').value = '150';
    await fireEvent.change(field('start-frame'));
    expect(editorStore.trimStart).toBe(5);
  });

  it('passing through a field does not round the value', async () => {
    render(TrimEditor, { meta });
    editorStore.trimStart = 1.25;
    await tick();
    expect(field('start-time').value).toBe('0:01.3');
    field('start-time').focus();
    await fireEvent.blur(field('start-time'));
    expect(editorStore.trimStart).toBe(1.25);
  });

  it.each([
    ['start-time', 'a', true],
    ['start-time', ':', false],
    ['start-frame', '.', true],
    ['end-frame', '4', false],
  ])('a %s key %j is blocked: %s', async (name, key, blocked) => {
    render(TrimEditor, { meta });
    const allowed = await fireEvent.keyDown(field(name), { key });
    expect(allowed).toBe(!blocked);
  });
});

describe('TrimEditor handles', () => {
  function renderWithStrip() {
    render(TrimEditor, { meta });
    const strip = screen.getByTestId('trim-strip');
    vi.spyOn(strip, 'getBoundingClientRect').mockReturnValue(new DOMRect(100, 0, 400, 64));
    return strip;
  }

  it('drags the start handle and keeps it before the end', async () => {
    renderWithStrip();
    editorStore.trimEnd = 20;
    const start = screen.getByRole('slider', { name: 'Start' });
    await fireEvent.pointerDown(start, { pointerId: 1, clientX: 100 });
    await fireEvent.pointerMove(start, { pointerId: 1, clientX: 150 });
    expect(editorStore.trimStart).toBeCloseTo(7.5, 9);
    await fireEvent.pointerMove(start, { pointerId: 1, clientX: 400 });
    expect(editorStore.trimStart).toBeCloseTo(19.9, 9);
    expect(start.getAttribute('style')).toContain(`left: ${(19.9 / 60) * 100}`);

    await fireEvent.pointerUp(start, { pointerId: 1 });
    await fireEvent.pointerMove(start, { pointerId: 1, clientX: 120 });
    expect(editorStore.trimStart).toBeCloseTo(19.9, 9);
  });

  it('snaps the end handle to the end of the video in the last half percent', async () => {
    renderWithStrip();
    const end = screen.getByRole('slider', { name: 'End' });
    await fireEvent.pointerDown(end, { pointerId: 1, clientX: 500 });
    await fireEvent.pointerMove(end, { pointerId: 1, clientX: 300 });
    expect(editorStore.trimEnd).toBe(30);
    expect(end.getAttribute('aria-valuenow')).toBe('30');
    await fireEvent.pointerMove(end, { pointerId: 1, clientX: 498 });
    expect(editorStore.trimEnd).toBe(0);
    expect(field('end-time').value).toBe('1:00.0');
    expect(end.getAttribute('aria-valuenow')).toBe('60');
  });

  it('sits the handles at both ends when the duration is unknown', () => {
    render(TrimEditor, { meta: { ...meta, duration: 0, fps: 0 } });
    const [start, end] = screen.getAllByRole('slider');
    expect(start.getAttribute('style')).toContain('left: 0%');
    expect(end.getAttribute('style')).toContain('left: 100%');
  });
});

describe('TrimEditor reset and loading', () => {
  it('resets a trim with a toast, and does nothing without one', async () => {
    render(TrimEditor, { meta });
    await fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(toastStore.toasts).toEqual([]);

    editorStore.trimStart = 4;
    editorStore.trimEnd = 9;
    await fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect([editorStore.trimStart, editorStore.trimEnd]).toEqual([0, 0]);
    expect(toastStore.toasts.map((toast) => [toast.type, toast.message])).toEqual([
      ['info', 'Trim reset'],
    ]);
  });

  it('shows the loading box in place of the strip and the fields', async () => {
    const bridge = await import('../../testing/fakeBridge');
    bridge.resetFakeBridge();
    bridge.invoke.mockReturnValue(new Promise(() => {}));
    void editorStore.loadThumbnails('/v/clip.mp4');
    render(TrimEditor, { meta });
    expect(screen.getByRole('status').textContent).toContain('Loading preview...');
    expect(screen.queryByRole('slider')).toBeNull();
    expect(document.querySelector('[data-field="start-time"]')).toBeNull();
  });
});
