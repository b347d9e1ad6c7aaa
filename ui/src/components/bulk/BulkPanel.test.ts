import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { item } from '../../testing/bulkItems';
import { setUpStoreTests } from '../../testing/storeTests';
import { formatBytes } from '../../lib/format';
import { estimateOutputSize } from '../../lib/presets';
import { bulkStore, type BulkItem, type BulkRunOptions } from '../../stores/bulk.svelte';
import BulkPanel from './BulkPanel.svelte';

setUpStoreTests({ analyticsEnabled: false });

let panel: ReturnType<typeof mount> | null = null;
afterEach(() => {
  if (panel) unmount(panel);
  panel = null;
  bulkStore.reset();
});

function show(files: BulkItem[], folder: string | null = '/out') {
  bulkStore.reset();
  bulkStore.files = files;
  if (folder) bulkStore.setOutputFolder(folder);
  const onStart = vi.fn<(options: BulkRunOptions) => void>();
  const onReset = vi.fn();
  panel = mount(BulkPanel, { target: document.body, props: { onStart, onReset } });
  flushSync();
  return { onStart, onReset };
}

const $ = <T extends HTMLElement = HTMLElement>(id: string) =>
  document.querySelector<T>(`[data-testid="${id}"]`)!;
const all = (id: string) => [...document.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)];
const click = (element: HTMLElement) => {
  element.click();
  flushSync();
};
const slide = (id: string, value: number) => {
  const input = $<HTMLInputElement>(id);
  input.value = String(value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
};
const preset = (label: string) =>
  [...document.querySelectorAll<HTMLElement>('[data-preset]')].find(
    (chip) => chip.textContent?.trim() === label,
  )!;

/** The options "Squeeze All!" hands over right now. */
async function squeeze(onStart: ReturnType<typeof show>['onStart']) {
  click($('bulk-squeeze-all'));
  await vi.waitFor(() => expect(onStart).toHaveBeenCalled());
  return onStart.mock.lastCall![0];
}

describe('BulkPanel', () => {
  it('estimates the probed items with the quality, audio and width limit', async () => {
    show([
      item('a.mp4', 'waiting', { width: 1080, fileSize: 50_000_000 }),
      item('b.mp4', 'probing'),
    ]);
    // 60 s at 1080 px and crf 23 with audio: (2,200,000 + 128,000) × 60 / 8 bytes.
    expect($('bulk-estimate').textContent).toContain(formatBytes(17_460_000));
    expect(document.body.textContent).toContain('2 files selected');

    click($('bulk-audio'));
    expect($('bulk-estimate').textContent).toContain(formatBytes(16_500_000));
    click($('bulk-limit-switch'));
    slide('bulk-limit', 540);
    const limited = estimateOutputSize(50_000_000, 4000, 60, 23, 540, 1080, false, 0, 30);
    expect($('bulk-estimate').textContent).toContain(formatBytes(limited));
  });

  it('builds the run options from the chips, the slider and the switches', async () => {
    const { onStart } = show([item('a.mp4', 'waiting', { width: 1920 })]);
    expect(await squeeze(onStart)).toEqual({
      crf: 23,
      width: 99999,
      preset: 'slow',
      keepAudio: true,
      audioBitrate: '128k',
      maxFps: 0,
      autoCrop: false,
    });

    click(preset('Video-GIF'));
    click($('bulk-crop-switch'));
    expect(await squeeze(onStart)).toMatchObject({
      crf: 28,
      keepAudio: false,
      preset: 'slow',
      autoCrop: true,
    });

    slide('bulk-quality', 28);
    expect(preset('Custom').getAttribute('aria-pressed')).toBe('true');
    expect($('bulk-quality-label').textContent).toContain('Compact');
    click(preset('Custom'));
    expect(await squeeze(onStart)).toMatchObject({ crf: 28, keepAudio: false, preset: 'medium' });

    click(preset('HQ'));
    expect(await squeeze(onStart)).toMatchObject({ crf: 18, keepAudio: true, preset: 'slow' });
    click($('bulk-audio'));
    expect(await squeeze(onStart)).toMatchObject({ crf: 18, keepAudio: false, preset: 'medium' });
  });

  it('holds the width limit at the widest source, in even steps', async () => {
    const { onStart } = show([
      item('wide.mp4', 'waiting', { width: 1100 }),
      item('narrow.mp4', 'waiting', { width: 640 }),
    ]);
    click($('bulk-limit-switch'));
    expect($('bulk-limit-value').textContent).toBe('1100 px');
    expect($<HTMLInputElement>('bulk-limit').max).toBe('1100');
    slide('bulk-limit', 901);
    expect((await squeeze(onStart)).width).toBe(902);

    bulkStore.removeFile(bulkStore.files[0].id);
    flushSync();
    expect($('bulk-limit-value').textContent).toBe('640 px');
    expect((await squeeze(onStart)).width).toBe(640);
  });

  it('follows the list for the width limit, never below 240 or the widest source', async () => {
    const { onStart } = show([item('a.mp4', 'waiting', { width: 1100 })]);
    click($('bulk-limit-switch'));
    slide('bulk-limit', 902);
    const limitNow = () => $('bulk-limit-value').textContent;
    const slider = () => [
      $<HTMLInputElement>('bulk-limit').min,
      $<HTMLInputElement>('bulk-limit').max,
    ];

    // Emptied one by one and filled again: the choice comes back, no 1-pixel limit.
    bulkStore.clearAll();
    flushSync();
    expect(limitNow()).toBe('902 px');
    type Step = [string, number, string, string[]];
    const steps: Step[] = [
      ['a narrow file', 320, '320 px', ['240', '320']],
      ['a file narrower than 240', 160, '320 px', ['240', '320']],
      ['a wide file', 1920, '902 px', ['240', '1920']],
    ];
    for (const [name, width, shown, range] of steps) {
      bulkStore.files = [...bulkStore.files, item(`${width}.mp4`, 'waiting', { width })];
      flushSync();
      expect([limitNow(), slider()], name).toEqual([shown, range]);
    }
    slide('bulk-limit', 100);
    expect((await squeeze(onStart)).width).toBe(240);

    bulkStore.files = [item('tiny.mp4', 'waiting', { width: 160 })];
    flushSync();
    expect([limitNow(), slider()]).toEqual(['160 px', ['160', '160']]);
    expect((await squeeze(onStart)).width).toBe(160);
  });

  it('asks for a folder first, and starts nothing when that dialog is cancelled', async () => {
    const { onStart } = show([item('a.mp4', 'waiting')], null);
    expect($('bulk-output-folder').textContent).toContain('Choose folder');
    bridge.invoke.mockResolvedValueOnce(null);
    click($('bulk-squeeze-all'));
    await vi.waitFor(() =>
      expect(bridge.invoke).toHaveBeenCalledWith('plugin:dialog|open', {
        options: { directory: true, title: 'Choose output folder' },
      }),
    );
    await new Promise((r) => setTimeout(r, 0));
    expect(onStart).not.toHaveBeenCalled();

    bridge.invoke.mockResolvedValueOnce('C:\\Users\\me\\Web clips');
    expect(await squeeze(onStart)).toMatchObject({ crf: 23 });
    expect(bulkStore.outputFolder).toBe('C:\\Users\\me\\Web clips');
    flushSync();
    expect($('bulk-output-folder').textContent?.trim()).toBe('Web clips');
  });

  it('cannot start an empty list, nor one whose files are still being read', () => {
    show([]);
    const button = $<HTMLButtonElement>('bulk-squeeze-all');
    expect(button.disabled).toBe(true);
    bulkStore.files = [item('a.mp4', 'waiting'), item('b.mp4', 'probing')];
    bulkStore.readTotal = 2;
    bulkStore.readDone = 1;
    flushSync();
    expect(button.disabled).toBe(true);
    bulkStore.readDone = 2;
    flushSync();
    expect(button.disabled).toBe(false);
  });
});

describe('BulkFileList', () => {
  it('shows facts or Analyzing..., and removes a row on the second click of its mark', () => {
    show([
      item('a.mp4', 'waiting', { width: 1280 }),
      item('b.mp4', 'waiting'),
      item('c.mp4', 'probing'),
    ]);
    const rows = () => all('bulk-row').map((row) => row.textContent?.replace(/\s+/g, ' ').trim());
    expect(rows()).toEqual([
      'a.mp4 1280×720 · 1:00 · 9.5 MB',
      'b.mp4 1920×1080 · 1:00 · 9.5 MB',
      'c.mp4 Analyzing...',
    ]);

    const remove = (index: number) => click(all('bulk-remove')[index]);
    remove(0);
    remove(1);
    expect(all('bulk-remove').map((button) => button.className.includes('bg-red-600'))).toEqual([
      false,
      true,
      false,
    ]);
    remove(0);
    remove(0);
    expect(bulkStore.files.map((f) => f.fileName)).toEqual(['b.mp4', 'c.mp4']);
  });

  it('tells same-named files apart by their folders, and counts the files being read', () => {
    const at = (path: string, status: 'waiting' | 'probing') => ({
      ...item(path.slice(path.lastIndexOf('/') + 1), status),
      inputPath: path,
    });
    show([
      at('/home/u/videos/small.mp4', 'waiting'),
      at('/home/u/more videos/small.mp4', 'probing'),
      at('/home/u/videos/big.mp4', 'waiting'),
    ]);
    bulkStore.readTotal = 3;
    bulkStore.readDone = 2;
    flushSync();
    const names = all('bulk-file-name').map((name) => [name.textContent?.trim(), name.title]);
    expect(names).toEqual([
      ['videos/small.mp4', '/home/u/videos/small.mp4'],
      ['more videos/small.mp4', '/home/u/more videos/small.mp4'],
      ['big.mp4', '/home/u/videos/big.mp4'],
    ]);
    expect($('bulk-read').textContent?.replace(/\s+/g, ' ').trim()).toBe('Reading files... 2 of 3');
    bulkStore.readDone = 3;
    flushSync();
    expect($('bulk-read')).toBeNull();
  });

  it('draws only the rows near its view, and the others as they are scrolled to', () => {
    show(Array.from({ length: 200 }, (_, i) => item(`clip ${i + 1}.mp4`, 'waiting')));
    const names = () => all('bulk-file-name').map((name) => name.textContent?.trim());
    const list = $('bulk-file-rows');
    expect(names().length).toBeLessThan(30);
    expect(names()[0]).toBe('clip 1.mp4');
    list.scrollTop = 100 * 53;
    list.dispatchEvent(new Event('scroll'));
    flushSync();
    expect(names()).toContain('clip 101.mp4');
    expect(names()).not.toContain('clip 1.mp4');
    // The rows not drawn keep their room, so the scroll bar tells the whole list.
    const room = [...list.querySelectorAll<HTMLElement>('li[aria-hidden="true"]')].reduce(
      (sum, spacer) => sum + parseFloat(spacer.style.height),
      0,
    );
    expect(room + names().length * 53).toBe(200 * 53);
  });

  it('adds the files chosen in the dialog and leads home after Remove All', async () => {
    const { onReset } = show([item('a.mp4', 'waiting')]);
    bridge.invoke.mockImplementation(async (cmd, args) => {
      if (cmd === 'plugin:dialog|open') return ['/v/a.mp4', '/v/new.mov'];
      if (cmd === 'probe_video') throw 'No video stream found';
      return args;
    });
    click($('bulk-add-more'));
    await vi.waitFor(() =>
      expect(bridge.invoke).toHaveBeenCalledWith('probe_video', {
        path: '/v/new.mov',
        set: expect.stringMatching(/^bulk-set-/),
      }),
    );
    expect(bridge.invoke.mock.calls[0]).toEqual([
      'plugin:dialog|open',
      {
        options: {
          multiple: true,
          title: 'Select video files',
          filters: [
            { name: 'Video Files', extensions: ['mp4', 'mov', 'avi', 'mkv', 'webm', 'gif'] },
          ],
        },
      },
    ]);

    click($('bulk-remove-all'));
    expect(bulkStore.files).toEqual([]);
    expect(bulkStore.outputFolder).toBe('/out');
    expect(onReset).toHaveBeenCalledOnce();
  });
});
