import { fireEvent, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastStore } from '../../stores/toast.svelte';
import ToastList from './ToastList.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  toastStore.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const shown = (container: HTMLElement) =>
  [...container.querySelectorAll('[role="alert"]')].map((el) => el.textContent!.trim());

describe('the toast list', () => {
  it('renders nothing while there is no toast', () => {
    const { container } = render(ToastList);
    expect(container.querySelector('.fixed')).toBeNull();
  });

  it('puts the newer toast above; success leaves after 4 s, error stays until closed', async () => {
    const { container, getAllByRole } = render(ToastList);
    toastStore.error('Broken');
    toastStore.success('Saved');
    await tick();
    expect(shown(container)).toEqual(['Saved', 'Broken']);

    await vi.advanceTimersByTimeAsync(3999);
    expect(shown(container)).toEqual(['Saved', 'Broken']);
    await vi.advanceTimersByTimeAsync(1);
    expect(shown(container)).toEqual(['Broken']);

    await vi.advanceTimersByTimeAsync(60_000);
    expect(shown(container)).toEqual(['Broken']);
    await fireEvent.click(getAllByRole('alert')[0].querySelector('button')!);
    expect(shown(container)).toEqual([]);
  });

  it.each([
    ['success', 'text-green-800'],
    ['error', 'text-red-800'],
    ['warning', 'text-amber-800'],
    ['info', 'text-blue-800'],
  ] as const)('colours a %s toast by its type', async (type, textClass) => {
    const { getByRole } = render(ToastList);
    toastStore.show('Message', { type });
    await tick();
    const message = getByRole('alert').querySelector('p')!;
    expect(message.className).toContain(textClass);
    expect(message.className).toContain(
      textClass.replace('800', '200').replace('text', 'dark:text'),
    );
  });

  it('offers no close button for a toast that is not dismissible', async () => {
    const { getByRole } = render(ToastList);
    toastStore.show('Stays', { dismissible: false, autoDismiss: 0 });
    await tick();
    expect(getByRole('alert').querySelector('button')).toBeNull();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(getByRole('alert').textContent).toContain('Stays');
  });
});

describe('the toast column', () => {
  it('makes way for a control kept clear of it, and takes its place back after', async () => {
    const { container } = render(ToastList);
    const button = document.createElement('button');
    document.body.append(button);
    // The page's layout at 900 px: the column at the right, a button under its top.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
      this: HTMLElement,
    ) {
      const [top, bottom, left, right] =
        this === button ? [72, 112, 538, 786] : [40, 100, 568, 888];
      return { top, bottom, left, right, width: right - left, height: bottom - top } as DOMRect;
    });
    const release = toastStore.keepClear(button);
    toastStore.warning('1 file could not be read: fake.mp4');
    await tick();
    const column = () => container.querySelector<HTMLElement>('[data-testid="toast-list"]')!;
    expect(column().style.top).toBe('120px');
    release();
    await tick();
    expect(column().style.top).toBe('40px');
    button.remove();
  });
});
