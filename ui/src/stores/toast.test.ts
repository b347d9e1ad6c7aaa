import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastStore, readingTime } from './toast.svelte';

describe('toastStore', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('puts the newer toast in front and numbers ids page-wide', () => {
    const store = new ToastStore();
    const first = store.info('one');
    const second = new ToastStore().info('elsewhere');
    const third = store.warning('two');
    expect(first).toMatch(/^toast-\d+$/);
    const number = (id: string) => Number(id.slice('toast-'.length));
    expect(number(second)).toBe(number(first) + 1);
    expect(number(third)).toBe(number(first) + 2);
    expect(store.toasts.map((t) => t.message)).toEqual(['two', 'one']);
  });

  it.each([
    ['success', 4000],
    ['warning', 5000],
    ['info', 5000],
  ] as const)('removes a %s toast after %i ms', (type, ms) => {
    const store = new ToastStore();
    store[type]('bye');
    vi.advanceTimersByTime(ms - 1);
    expect(store.toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.toasts).toEqual([]);
  });

  it('keeps an error toast until it is dismissed', () => {
    const store = new ToastStore();
    const id = store.error('broken');
    vi.advanceTimersByTime(60_000);
    expect(store.toasts).toMatchObject([{ id, type: 'error', dismissible: true, autoDismiss: 0 }]);
    store.dismiss(id);
    expect(store.toasts).toEqual([]);
  });

  it('stops the timer of a toast closed by hand and ignores unknown ids', () => {
    const store = new ToastStore();
    const id = store.success('done');
    const kept = store.error('stays');
    store.dismiss(id);
    store.dismiss(id);
    store.dismiss('toast-999999');
    expect(vi.getTimerCount()).toBe(0);
    expect(store.toasts.map((t) => t.id)).toEqual([kept]);
  });

  it('clear stops every timer and empties the list', () => {
    const store = new ToastStore();
    store.success('a');
    store.info('b');
    store.show('c', { dismissible: false, autoDismiss: 0 });
    store.clear();
    expect(vi.getTimerCount()).toBe(0);
    expect(store.toasts).toEqual([]);
  });
});

describe('readingTime', () => {
  it.each([
    ['1 file could not be read: fake.mp4', 5000],
    [`4 files could not be read: ${'x'.repeat(100)}`, 2000 + 60 * 127],
    // Characters, not UTF-16 units.
    ['🎬'.repeat(100), 8000],
    ['x'.repeat(1000), 20_000],
  ])('%s stays %i ms', (message, milliseconds) => {
    expect(readingTime(message)).toBe(milliseconds);
  });
});
