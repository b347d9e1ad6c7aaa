import { fireEvent, render } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CompressProgress } from '../../lib/types';
import ProgressView from './ProgressView.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const at = (percent: number, more: Partial<CompressProgress> = {}): CompressProgress => ({
  percent,
  currentTime: 1,
  fps: 25,
  speed: '1.5x',
  estimatedSize: 1000,
  ...more,
});

function view(progress: CompressProgress | null = null) {
  const onCancel = vi.fn();
  const result = render(ProgressView, { progress, onCancel });
  const text = (cls: string) => result.container.querySelector(`.${cls}`)!.textContent!.trim();
  return { ...result, onCancel, text };
}

describe('the progress view', () => {
  it('before any event: an empty bar and dashes, the clock counting from creation', async () => {
    const { text, container } = view();
    expect(text('progress-percent')).toBe('0%');
    expect(text('progress-speed')).toBe('--');
    expect(text('progress-fps')).toBe('--');
    expect(text('progress-elapsed')).toBe('0:00');
    await vi.advanceTimersByTimeAsync(65_000);
    expect(text('progress-elapsed')).toBe('1:05');
    const fill = container.querySelector<HTMLElement>('.progress-bar-fill')!;
    expect(fill.style.width).toBe('0%');
  });

  it('restarts the clock at every change below 1 % and counts from the last of them', async () => {
    const { text, rerender } = view();
    await vi.advanceTimersByTimeAsync(10_000);
    await rerender({ progress: at(0.2) });
    await vi.advanceTimersByTimeAsync(10_000);
    await rerender({ progress: at(0.6) });
    await vi.advanceTimersByTimeAsync(3_000);
    await rerender({ progress: at(1.4) });
    await vi.advanceTimersByTimeAsync(4_000);
    expect(text('progress-elapsed')).toBe('0:07');
    // The same percent again is no change.
    await rerender({ progress: at(1.4, { fps: 30 }) });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(text('progress-elapsed')).toBe('0:08');
  });

  it('shows hours once an hour has passed', async () => {
    const { text, rerender } = view(at(0.5));
    await rerender({ progress: at(5) });
    await vi.advanceTimersByTimeAsync((3600 + 2 * 60 + 5) * 1000);
    expect(text('progress-elapsed')).toBe('1:02:05');
  });

  it.each([
    [29.6, 'N/A', '30', 'N/A'],
    [0, '0.9x', '--', '0.9x'],
    [12.4, '2.0x', '12', '2.0x'],
  ])('fps %d and speed %s show %s and %s', (fps, speed, fpsText, speedText) => {
    const { text } = view(at(50, { fps, speed }));
    expect(text('progress-fps')).toBe(fpsText);
    expect(text('progress-speed')).toBe(speedText);
  });

  it.each([
    [42.6, '43%', '42.6%'],
    [130, '100%', '100%'],
    [-5, '0%', '0%'],
  ])('a percent of %d shows %s with the bar at %s', (percent, label, width) => {
    const { text, container } = view(at(percent));
    expect(text('progress-percent')).toBe(label);
    expect(container.querySelector<HTMLElement>('.progress-bar-fill')!.style.width).toBe(width);
  });
});

describe('the two-click cancel', () => {
  it('one click and six seconds of waiting cancel nothing', async () => {
    const { getByRole, onCancel } = view(at(10));
    const button = getByRole('button');
    await fireEvent.click(button);
    expect(button.textContent).toContain('Confirm cancellation?');
    await vi.advanceTimersByTimeAsync(6_000);
    expect(button.textContent).toContain('Cancel');
    expect(button.textContent).not.toContain('Confirm');
    expect(onCancel).not.toHaveBeenCalled();
    // The window has closed, so the next click only asks again.
    await fireEvent.click(button);
    expect(onCancel).not.toHaveBeenCalled();
  });

  it('two clicks within five seconds cancel once', async () => {
    const { getByRole, onCancel } = view(at(10));
    const button = getByRole('button');
    await fireEvent.click(button);
    await vi.advanceTimersByTimeAsync(4_900);
    await fireEvent.click(button);
    expect(onCancel).toHaveBeenCalledOnce();
    expect(button.textContent).toContain('Cancel');
    // The stopped timer does not fire later.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(onCancel).toHaveBeenCalledOnce();
  });

  it('leaves no timer behind when the view goes', async () => {
    const { getByRole, unmount } = view(at(10));
    await fireEvent.click(getByRole('button'));
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
