import { fireEvent, render } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { setUpStoreTests } from '../../testing/storeTests';
import { toastStore } from '../../stores/toast.svelte';
import type { CompressResult } from '../../lib/types';
import { splitOutputPath } from './resultPaths';
import ResultView from './ResultView.svelte';

setUpStoreTests({ analyticsEnabled: false });
const MiB = 1024 * 1024;

function view(result: Partial<CompressResult>) {
  const full: CompressResult = {
    outputPath: '/home/me/clip-squeezed.mp4',
    posterPath: '/home/me/clip-squeezed.jpg',
    inputSize: 10 * MiB,
    outputSize: 4 * MiB,
    duration: 3,
    ...result,
  };
  const onReset = vi.fn();
  const rendered = render(ResultView, { result: full, onReset });
  const text = (cls: string) => rendered.container.querySelector(`.${cls}`)!.textContent!.trim();
  return { ...rendered, onReset, text };
}

describe('where the file went', () => {
  it.each([
    ['C:\\Users\\me\\Videos\\clip-squeezed.mp4', 'C:/Users/me/Videos', 'clip-squeezed.mp4'],
    ['/home/me/clip.mp4', '/home/me', 'clip.mp4'],
    ['clip.mp4', 'clip.mp4', 'clip.mp4'],
    ['/clip.mp4', '/clip.mp4', 'clip.mp4'],
  ])('%s: folder %s, file %s', (path, folder, fileName) => {
    expect(splitOutputPath(path)).toEqual({ folder, fileName });
  });
});

describe('the result view', () => {
  it.each([
    [10 * MiB, 4 * MiB, '10.0 MB', '4.0 MB', '60% smaller!'],
    [10 * MiB, 11.6 * MiB, '10.0 MB', '11.6 MB', '16% larger'],
    [10 * MiB, 20.6 * MiB, '10.0 MB', '20.6 MB', '106% larger'],
    [10 * MiB, 1024, '10.0 MB', '1.0 KB', '99% smaller!'],
    [0, 500, '0 B', '500.0 B', '0% smaller!'],
  ])('%i bytes to %i: %s → %s, %s', (inputSize, outputSize, input, output, line) => {
    const { text, container } = view({ inputSize, outputSize });
    expect(text('result-input-size')).toBe(input);
    expect(text('result-output-size')).toBe(output);
    expect(text('result-percent')).toBe(line);
    // A grown file is a warning, not a success.
    const percent = container.querySelector('.result-percent')!;
    expect(percent.className).toContain(
      line.includes('larger') ? 'text-amber-600' : 'text-green-600',
    );
    // Nor is its heading a success, nor its icon a green check.
    const heading = container.querySelector('h2')!.textContent!.trim();
    expect(heading).toBe(
      line.includes('larger') ? 'Done, but larger than the original' : 'Squeezed!',
    );
    expect(container.querySelector('svg.text-green-600') === null).toBe(line.includes('larger'));
  });

  it('opens the file as given and its folder in forward-slash form', async () => {
    const outputPath = 'C:\\Users\\me\\Videos\\clip-squeezed.mp4';
    const { getByText, text, container } = view({ outputPath });
    expect(text('result-file-name')).toBe('clip-squeezed.mp4');
    expect(container.querySelector('.result-file-name')!.getAttribute('title')).toBe(outputPath);
    expect(text('result-folder')).toBe('C:/Users/me/Videos');
    await fireEvent.click(getByText('Open File'));
    await fireEvent.click(getByText('Open Folder'));
    expect(bridge.invoke.mock.calls).toEqual([
      ['plugin:opener|open_path', { path: outputPath, with: null }],
      ['plugin:opener|open_path', { path: 'C:/Users/me/Videos', with: null }],
    ]);
  });

  it('says in an error toast which file or folder could not be opened, and why', async () => {
    toastStore.clear();
    const why = 'no program is set up to open it (xdg-open exit status 3)';
    bridge.invoke.mockImplementation(async (_cmd, args) => {
      throw `Failed to open ${String(args?.path)}: ${why}`;
    });
    const { getByText } = view({ outputPath: '/home/me/Jane clip-squeezed.mp4' });
    await fireEvent.click(getByText('Open File'));
    await vi.waitFor(() => expect(toastStore.toasts).toHaveLength(1));
    await fireEvent.click(getByText('Open Folder'));
    await vi.waitFor(() => expect(toastStore.toasts).toHaveLength(2));
    expect(
      toastStore.toasts.map(({ type, message, autoDismiss }) => [type, message, autoDismiss]),
    ).toEqual([
      ['error', `Could not open /home/me: ${why}`, 0],
      ['error', `Could not open Jane clip-squeezed.mp4: ${why}`, 0],
    ]);
    expect(getByText('Squeezed!')).toBeTruthy();
  });

  // The video is whole but not all went well: not shown as a plain success.
  it.each([
    [{}, 'Squeezed!', []],
    [
      { endedEarlyAt: 1.72, expectedDuration: 4 },
      'Squeezed, with a warning',
      [
        'The source ended early, at 0:01 of 0:04: the video holds only the part that could be read.',
      ],
    ],
    [
      { posterError: 'The disk that holds the output folder /out is full.' },
      'Squeezed, with a warning',
      [
        'The video is complete, but its poster frame could not be saved. The disk that holds the output folder /out is full.',
      ],
    ],
  ])('%j: %s', (result, heading, notices) => {
    const { container, getByRole } = view(result);
    expect(getByRole('heading').textContent!.trim()).toBe(heading);
    expect(
      [...container.querySelectorAll('.result-notice')].map((p) =>
        p.textContent!.replace(/\s+/g, ' ').trim(),
      ),
    ).toEqual(notices);
  });

  it('"Squeeze Another" calls onReset', async () => {
    const { getByText, onReset } = view({});
    await fireEvent.click(getByText('Squeeze Another'));
    expect(onReset).toHaveBeenCalledOnce();
  });
});
