import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { item } from '../../testing/bulkItems';
import { setUpStoreTests } from '../../testing/storeTests';
import { bulkStore, type BulkItem } from '../../stores/bulk.svelte';
import BulkProgress from './BulkProgress.svelte';
import BulkResult from './BulkResult.svelte';

setUpStoreTests({ analyticsEnabled: false });

let view: ReturnType<typeof mount> | null = null;
afterEach(() => {
  if (view) unmount(view);
  view = null;
  bulkStore.reset();
  vi.useRealTimers();
});

function show<P extends Record<string, unknown>>(
  component: Component<P>,
  props: P,
  files: BulkItem[],
  runCancelled = false,
) {
  bulkStore.reset();
  bulkStore.files = files;
  bulkStore.runCancelled = runCancelled;
  bulkStore.setOutputFolder('/out');
  view = mount(component, { target: document.body, props });
  flushSync();
}

const $ = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`)!;
const text = (element: Element) => element.textContent!.replace(/\s+/g, ' ').trim();
const rowStates = () =>
  [...document.querySelectorAll('[data-testid="bulk-row-state"]')].map((el) => text(el));

describe('BulkProgress', () => {
  it('counts only finished files in its heading and shows each row’s state', () => {
    show(BulkProgress, { onCancel: () => {} }, [
      item('a.mp4', 'error', { error: 'FFmpeg failed with exit code: 1' }),
      item('b.mp4', 'done', { result: [2048, 1024] }),
      item('c.mp4', 'compressing', { progress: 37 }),
      item('d.mp4', 'error'),
      item('e.mp4', 'waiting'),
    ]);
    expect(text($('bulk-progress-heading'))).toBe('Squeezing 2 of 5...');
    expect(rowStates()).toEqual([
      'FFmpeg failed with exit code: 1',
      '2.0 KB → 1.0 KB',
      '37%',
      'Could not be compressed',
      'Waiting...',
    ]);
    expect(document.querySelectorAll('[style*="width: 37%"]')).toHaveLength(1);
  });

  it('cancels on the second click of Cancel All, and turns back after five seconds', () => {
    vi.useFakeTimers();
    const onCancel = vi.fn();
    show(BulkProgress, { onCancel }, [item('a.mp4', 'compressing')]);
    const button = $('bulk-cancel-all');
    button.click();
    flushSync();
    expect(text(button)).toBe('Confirm cancellation?');
    vi.advanceTimersByTime(5000);
    flushSync();
    expect(text(button)).toBe('Cancel All');
    expect(onCancel).not.toHaveBeenCalled();

    button.click();
    flushSync();
    button.click();
    flushSync();
    expect(onCancel).toHaveBeenCalledOnce();
    expect(text(button)).toBe('Cancel All');
  });
});

// A finished file whose result tells of a problem (the video itself is whole).
function noted(fileName: string, notes: { posterError?: string; endedEarlyAt?: number }) {
  const done = item(fileName, 'done', { result: [2048, 1024] });
  return { ...done, result: { ...done.result!, expectedDuration: 4, ...notes } };
}

describe('rows of files with notices', () => {
  it.each([
    ['BulkProgress', BulkProgress],
    ['BulkResult', BulkResult],
  ] as const)('%s shows the short notice and the full one on hover', (_name, view) => {
    show(view as never, { onCancel: () => {}, onReset: () => {} }, [
      noted('a.mp4', { posterError: 'The output folder /out is not writable.' }),
      noted('b.mp4', { endedEarlyAt: 1.5 }),
    ]);
    const notices = [...document.querySelectorAll('[data-testid="bulk-row-notice"]')];
    expect(notices.map((el) => text(el))).toEqual(['No poster frame', 'Source ended at 0:01']);
    expect(notices[1].getAttribute('title')).toBe(
      'The source ended early, at 0:01 of 0:04: the video holds only the part that could be read.',
    );
    expect(document.querySelectorAll('.text-amber-500')).toHaveLength(2);
  });
});

describe('BulkResult', () => {
  it.each([
    [
      'some saved, one failed',
      [
        item('a.mp4', 'done', { result: [4_000_000, 1_000_000] }),
        item('b.mp4', 'error', { error: 'No video stream found' }),
        item('c.mp4', 'done', { result: [1_000_000, 1_000_000] }),
        item('d.mp4', 'waiting'),
      ],
      false,
      'Squeezed!',
      '2 files compressed · 1 failed',
      'Saved 2.9 MB total · 60% smaller overall',
      [
        '3.8 MB → 976.6 KB -75%',
        'No video stream found',
        '976.6 KB → 976.6 KB -0%',
        'Not processed',
      ],
    ],
    [
      'every file failed',
      [item('a.mp4', 'error'), item('b.mp4', 'error', { error: 'No video stream found' })],
      false,
      'No file could be compressed',
      '0 files compressed · 2 failed',
      null,
      ['Could not be compressed', 'No video stream found'],
    ],
    [
      'stopped by Cancel All',
      [
        item('a.mp4', 'done', { result: [1000, 3] }),
        item('b.mp4', 'cancelled', { error: 'Cancelled' }),
        item('c.mp4', 'waiting'),
      ],
      true,
      'Squeezing cancelled',
      '1 file compressed',
      'Saved 997.0 B total · 99% smaller overall',
      ['1000.0 B → 3.0 B -99%', 'Cancelled', 'Not processed'],
    ],
    [
      'outputs larger than their inputs',
      [
        item('a.mp4', 'done', { result: [1000, 1100] }),
        item('b.mp4', 'done', { result: [1000, 1000] }),
      ],
      false,
      'Done, but larger than the originals',
      '2 files compressed',
      '100.0 B larger in total · 5% larger overall',
      ['1000.0 B → 1.1 KB +10%', '1000.0 B → 1000.0 B -0%'],
    ],
    [
      'one output larger, the set smaller',
      [
        item('a.mp4', 'done', { result: [1000, 1100] }),
        item('b.mp4', 'done', { result: [4000, 1000] }),
      ],
      false,
      'Squeezed!',
      '2 files compressed',
      'Saved 2.8 KB total · 58% smaller overall',
      ['1000.0 B → 1.1 KB +10%', '3.9 KB → 1000.0 B -75%'],
    ],
  ])('%s', (_name, files, cancelled, heading, summary, sizeLine, rows) => {
    show(BulkResult, { onReset: () => {} }, files, cancelled);
    expect(text($('bulk-result-heading'))).toBe(heading);
    expect(text($('bulk-summary').firstElementChild!)).toBe(summary);
    const line = $('bulk-saved') ?? $('bulk-grew');
    expect(line && text(line)).toBe(sizeLine);
    expect(rowStates()).toEqual(rows);
    // A file that grew is never ticked green.
    const grown = files.flatMap((file, index) =>
      file.result && file.result.outputSize > file.result.inputSize ? [index] : [],
    );
    const rowsShown = document.querySelectorAll('[data-testid="bulk-row"]');
    for (const index of grown) {
      expect(rowsShown[index].querySelector('svg.text-green-600')).toBeNull();
      expect(rowsShown[index].querySelector('svg.text-amber-500')).not.toBeNull();
    }
  });

  it('opens the output folder and leads home', async () => {
    const onReset = vi.fn();
    show(BulkResult, { onReset }, [item('a.mp4', 'done', { result: [2, 1] })]);
    bridge.invoke.mockRejectedValueOnce('no file manager');
    $('bulk-open-folder').click();
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:opener|open_path', {
      path: '/out',
      with: null,
    });
    $('bulk-squeeze-more').click();
    expect(onReset).toHaveBeenCalledOnce();
  });
});
