import { fireEvent, render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CompressSettings } from '../../lib/types';
import { editorStore } from '../../stores/editor.svelte';
import * as bridge from '../../testing/fakeBridge';
import { setUpStoreTests } from '../../testing/storeTests';
import { videoInfo } from '../../testing/videoInfo';
import VideoWorkspace from './VideoWorkspace.svelte';

const logged = setUpStoreTests({ analyticsEnabled: false });
beforeEach(() => editorStore.reset());

const POSTER = 'data:image/png;base64,cG9zdGVy';

function mountWorkspace(over = {}) {
  const onCompress = vi.fn<(settings: CompressSettings) => void>();
  const onFileSelected = vi.fn<(path: string) => void>();
  render(VideoWorkspace, {
    props: { meta: videoInfo(over), onCompress, onFileSelected },
  });
  return { onCompress, onFileSelected };
}

/** The native side: the default output path and the answers of the dialogs, in turn. */
function shell(dialogAnswers: (string | null)[], thumbnails: () => Promise<string[]>) {
  bridge.invoke.mockImplementation(async (cmd, args) => {
    switch (cmd) {
      case 'get_output_path':
        return `/videos/${(args as { inputPath: string }).inputPath.split('/').pop()}-squeezed.mp4`;
      case 'plugin:dialog|save':
      case 'plugin:dialog|open':
        return dialogAnswers.shift() ?? null;
      case 'extract_thumbnails':
        return thumbnails();
    }
    return null;
  });
}

const tab = (id: string) => document.querySelector<HTMLElement>(`[data-tab="${id}"]`)!;
const facts = () =>
  [
    ...screen
      .getByTestId('file-name')
      .nextElementSibling!.querySelectorAll('span:not([aria-hidden])'),
  ].map((span) => span.textContent);
const thumbnailCalls = () => bridge.invokedCommands().filter((c) => c === 'extract_thumbnails');

describe('the workspace header', () => {
  it('shows the whole name, with its ending kept apart from the cut, and the facts', async () => {
    const name = 'a-really-long-holiday-recording-from-the-beach-2024.mov';
    mountWorkspace({ fileName: name });
    const button = screen.getByTestId('file-name');
    // The line cuts the name where the room ends; the hover shows all of it.
    expect(button.textContent?.trim()).toBe(name);
    expect(button.querySelector('.truncate')?.textContent).toBe(
      'a-really-long-holiday-recording-from-the-be',
    );
    expect(button.title).toBe(`${name}\nClick to change file`);
    expect(facts()).toEqual(['1920×1080', '16:9', '0:12', 'H264', '5.7 MB', 'Audio']);
    expect(screen.queryByTestId('poster-button')).toBeNull();
  });

  it('leaves out the audio fact for a silent source', () => {
    mountWorkspace({ hasAudio: false });
    expect(facts()).toEqual(['1920×1080', '16:9', '0:12', 'H264', '5.7 MB']);
  });

  it('gives the size on screen of a source whose pixels are not square', () => {
    mountWorkspace({ width: 720, height: 576, aspectRatio: '4:3', hasAudio: false });
    expect(facts()).toEqual(['768×576', '4:3', '0:12', 'H264', '5.7 MB']);
  });

  it('opens the change-file dialog from the name and passes a chosen file on', async () => {
    shell(['/videos/other.mp4', null], async () => []);
    const { onFileSelected } = mountWorkspace();
    await fireEvent.click(screen.getByTestId('file-name'));
    await vi.waitFor(() => expect(onFileSelected).toHaveBeenCalledWith('/videos/other.mp4'));
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:dialog|open', {
      options: {
        title: 'Select a video file',
        multiple: false,
        filters: [{ name: 'Video Files', extensions: ['mp4', 'mov', 'avi', 'mkv', 'webm', 'gif'] }],
      },
    });
    // Cancelled the second time: nothing more happens.
    await fireEvent.click(screen.getByTestId('file-name'));
    await vi.waitFor(() => expect(bridge.invokedCommands()).toHaveLength(2));
    expect(onFileSelected).toHaveBeenCalledTimes(1);
  });
});

describe('Squeeze It!', () => {
  it("sends the panel's and the editor's values as one record in field order", async () => {
    shell(['/out/clip-small.mp4'], async () => []);
    const { onCompress } = mountWorkspace();
    Object.assign(editorStore, { trimStart: 1, trimEnd: 3, cropW: 1000, cropH: 536 });
    Object.assign(editorStore, { cropX: 10, cropY: 92, watermarkScale: 50 });
    editorStore.watermarkPath = '/w/logo.png';
    editorStore.watermarkPosition = 'bottom-left';
    await fireEvent.click(document.querySelector('[data-preset="video-gif"]')!);

    await fireEvent.click(screen.getByTestId('squeeze'));
    await vi.waitFor(() => expect(onCompress).toHaveBeenCalledOnce());
    expect(Object.entries(onCompress.mock.calls[0][0])).toEqual([
      ['inputPath', '/videos/clip.mov'],
      ['outputPath', '/out/clip-small.mp4'],
      ['width', 720],
      ['crf', 28],
      ['preset', 'slow'],
      ['keepAudio', false],
      ['audioBitrate', '128k'],
      // A cap of 30 on a 29.97 fps source lowers nothing.
      ['maxFps', 0],
      ['trimStart', 1],
      ['trimEnd', 3],
      ['cropW', 1000],
      ['cropH', 536],
      ['cropX', 10],
      ['cropY', 92],
      ['watermarkPath', '/w/logo.png'],
      ['watermarkPosition', 'bottom-left'],
      ['watermarkOpacity', 0.8],
      ['watermarkScale', 0.5],
    ]);
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:dialog|save', {
      options: {
        title: 'Save compressed video',
        defaultPath: '/videos/clip.mov-squeezed.mp4',
        filters: [{ name: 'MP4 Video', extensions: ['mp4'] }],
      },
    });
  });

  it('sends the editor defaults when nothing was edited, and nothing when the dialog is cancelled', async () => {
    shell([null, '/out/a.mp4'], async () => []);
    const { onCompress } = mountWorkspace();
    await fireEvent.click(screen.getByTestId('squeeze'));
    await vi.waitFor(() => expect(bridge.invokedCommands()).toContain('plugin:dialog|save'));
    await tick();
    expect(onCompress).not.toHaveBeenCalled();

    await fireEvent.click(screen.getByTestId('squeeze'));
    await vi.waitFor(() => expect(onCompress).toHaveBeenCalledOnce());
    expect(onCompress.mock.calls[0][0]).toMatchObject({
      width: 900,
      crf: 23,
      trimStart: 0,
      trimEnd: 0,
      cropW: 0,
      watermarkPath: '',
      watermarkPosition: 'bottom-right',
      watermarkOpacity: 0.8,
      watermarkScale: 0.15,
    });
  });
});

describe('the tabs', () => {
  it('mark the tabs whose editor holds an edit', async () => {
    mountWorkspace();
    const dotted = () =>
      ['compress', 'trim', 'crop', 'watermark'].filter((id) =>
        tab(id).querySelector('[data-testid="edit-dot"]'),
      );
    expect(dotted()).toEqual([]);
    editorStore.trimEnd = 4;
    editorStore.cropW = 640;
    await tick();
    expect(dotted()).toEqual(['trim', 'crop']);
    editorStore.trimEnd = 0;
    editorStore.watermarkPath = '/w/logo.png';
    await tick();
    expect(dotted()).toEqual(['crop', 'watermark']);
  });

  it('keep the panel alive while an editor is shown, and make each editor anew', async () => {
    shell([], async () => []);
    mountWorkspace();
    await fireEvent.click(document.querySelector('[data-preset="hq"]')!);
    expect(tab('compress').getAttribute('aria-selected')).toBe('true');

    for (const [id, testId] of [
      ['trim', 'trim-editor'],
      ['crop', 'crop-editor'],
      ['watermark', 'watermark-editor'],
    ]) {
      await fireEvent.click(tab(id));
      expect(screen.getByTestId(testId)).toBeTruthy();
      expect(
        document.querySelector<HTMLElement>('[data-panel="compress"]')!.parentElement!.hidden,
      ).toBe(true);
    }
    expect(screen.queryByTestId('trim-editor')).toBeNull();

    await fireEvent.click(tab('compress'));
    expect(document.querySelector('[data-preset].chip-active')?.textContent?.trim()).toBe('HQ');
    expect(screen.getByText('1920 × 1080')).toBeTruthy();
  });
});

describe('the strip trigger', () => {
  it('asks for the strip on an editor tab, again after each failed round, and not on Compress', async () => {
    vi.useFakeTimers();
    try {
      shell([], async () => Promise.reject('no duration'));
      mountWorkspace();
      await vi.advanceTimersByTimeAsync(2000);
      expect(thumbnailCalls()).toHaveLength(0);

      await fireEvent.click(tab('trim'));
      // One round: three attempts 500 ms apart; then the next round starts.
      await vi.advanceTimersByTimeAsync(1000);
      expect(thumbnailCalls()).toHaveLength(4);
      expect(logged.error).toHaveBeenCalledWith(
        '[Editor] Failed to extract thumbnails:',
        'no duration',
      );

      await fireEvent.click(tab('compress'));
      await vi.advanceTimersByTimeAsync(5000);
      expect(thumbnailCalls()).toHaveLength(6);
    } finally {
      vi.useRealTimers();
    }
  });

  it('asks nothing more once the strip has arrived', async () => {
    shell([], async () => ['data:image/png;base64,AA==']);
    editorStore.reset();
    mountWorkspace();
    await fireEvent.click(tab('crop'));
    await vi.waitFor(() => expect(editorStore.thumbnails).toHaveLength(1));
    await fireEvent.click(tab('watermark'));
    await tick();
    expect(thumbnailCalls()).toHaveLength(1);
  });
});

describe('the poster', () => {
  it('appears in the header once the editor store has it', async () => {
    bridge.invoke.mockImplementation(async (cmd) => (cmd === 'extract_frame_at' ? POSTER : []));
    mountWorkspace();
    await editorStore.preload('/videos/clip.mov', 12);
    await tick();
    expect(screen.getByTestId('poster-button').querySelector('img')!.getAttribute('src')).toBe(
      POSTER,
    );
  });
});
