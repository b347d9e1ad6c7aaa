import { afterEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { deferred, setUpStoreTests } from '../testing/storeTests';
import { EditorStore, posterTimes } from './editor.svelte';
import { toastStore } from './toast.svelte';

const logged = setUpStoreTests({ analyticsEnabled: false });

const FRAME = 'data:image/png;base64,cG9zdGVy';
const STRIP = ['data:image/png;base64,YQ==', 'data:image/png;base64,Yg=='];

/** Lets every pending promise callback run. */
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function frameTimes(): number[] {
  return bridge.invoke.mock.calls
    .filter(([cmd]) => cmd === 'extract_frame_at')
    .map(([, args]) => args?.timestamp as number);
}

afterEach(() => vi.useRealTimers());

describe('posterTimes', () => {
  it.each([
    [60, [30, 3, 1, 0]],
    [6.9, [3, 1, 0]],
    [2.5, [1, 3, 0]],
    [1.5, [0, 3, 1]],
    [0, [3, 1, 0]],
  ])('duration %s tries %j', (duration, times) => {
    expect(posterTimes(duration)).toEqual(times);
  });
});

describe('editorStore.preload', () => {
  it('tries the next time after a failure, keeps the first frame and then starts the strip', async () => {
    const store = new EditorStore();
    bridge.invoke.mockImplementation(async (cmd, args) => {
      if (cmd === 'extract_frame_at') {
        if (args?.timestamp === 5) throw 'Frame extraction failed';
        return FRAME;
      }
      if (cmd === 'extract_thumbnails') return STRIP;
      return null;
    });

    await store.preload('/v/clip.mp4', 10.8);
    expect(store.posterFrame).toBe(FRAME);
    expect(frameTimes()).toEqual([5, 3]);
    expect(bridge.invoke).toHaveBeenCalledWith('extract_frame_at', {
      path: '/v/clip.mp4',
      timestamp: 3,
      width: 320,
    });
    expect(store.isLoadingThumbnails).toBe(true);
    await settle();
    expect(bridge.invoke).toHaveBeenLastCalledWith('extract_thumbnails', {
      path: '/v/clip.mp4',
      count: 20,
      width: 160,
    });
    expect(store.thumbnails).toEqual(STRIP);
    expect(store.isLoadingThumbnails).toBe(false);
  });

  it('leaves the poster empty when every time fails and still starts the strip', async () => {
    const store = new EditorStore();
    bridge.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'extract_frame_at') throw 'Frame extraction failed';
      return STRIP;
    });
    await store.preload('/v/short.mp4', 1.5);
    expect(frameTimes()).toEqual([0, 3, 1]);
    expect(store.posterFrame).toBe('');
    await settle();
    expect(store.thumbnails).toEqual(STRIP);
  });

  it('asks nothing again for a file whose poster and strip are present', async () => {
    const store = new EditorStore();
    bridge.invoke.mockImplementation(async (cmd) => (cmd === 'extract_frame_at' ? FRAME : STRIP));
    await store.preload('/v/clip.mp4', 8);
    await settle();
    bridge.invoke.mockClear();

    await store.preload('/v/clip.mp4', 8);
    await settle();
    expect(bridge.invokedCommands()).toEqual([]);
  });

  it("asks the next file's poster at once while the last file's strip is still out", async () => {
    const store = new EditorStore();
    const oldStrip = deferred<string[]>();
    bridge.invoke.mockImplementation((cmd, args) => {
      if (cmd === 'extract_thumbnails' && args?.path === '/v/old.mp4') return oldStrip.promise;
      return Promise.resolve(cmd === 'extract_frame_at' ? FRAME : STRIP);
    });
    await store.preload('/v/old.mp4', 8);
    await settle();
    expect(store.isLoadingThumbnails).toBe(true);

    store.reset();
    await store.preload('/v/new.mp4', 8);
    await settle();
    const asked = bridge.invoke.mock.calls.map(([cmd, args]) => `${cmd} ${args?.path}`);
    expect(asked).toEqual([
      'extract_frame_at /v/old.mp4',
      'extract_thumbnails /v/old.mp4',
      'extract_frame_at /v/new.mp4',
      'extract_thumbnails /v/new.mp4',
    ]);
    expect(store.posterFrame).toBe(FRAME);
    expect(store.thumbnails).toEqual(STRIP);
    expect(store.isLoadingThumbnails).toBe(false);

    // The old strip ends (the native side stopped it) without touching the new file's.
    oldStrip.reject('Thumbnail strip stopped: the editor no longer needs it');
    await settle();
    expect(store.thumbnails).toEqual(STRIP);
    expect(store.isLoadingThumbnails).toBe(false);
    expect(logged.error).not.toHaveBeenCalled();
  });

  it('asks nothing more for the last file once the next one is loaded', async () => {
    const store = new EditorStore();
    const oldPoster = deferred<string>();
    bridge.invoke.mockImplementation((cmd, args) => {
      if (cmd === 'extract_frame_at' && args?.path === '/v/old.mp4') return oldPoster.promise;
      return Promise.resolve(cmd === 'extract_frame_at' ? FRAME : STRIP);
    });
    void store.preload('/v/old.mp4', 8);
    await settle();

    store.reset();
    const preloading = store.preload('/v/new.mp4', 8);
    oldPoster.reject('FFmpeg frame extraction failed');
    await preloading;
    await settle();

    const asked = bridge.invoke.mock.calls.map(([cmd, args]) => `${cmd} ${args?.path}`);
    expect(asked).toEqual([
      'extract_frame_at /v/old.mp4',
      'extract_frame_at /v/new.mp4',
      'extract_thumbnails /v/new.mp4',
    ]);
    expect(store.posterFrame).toBe(FRAME);
    expect(store.thumbnails).toEqual(STRIP);
  });
});

describe('editorStore.loadThumbnails', () => {
  it('retries twice 500 ms apart with the flag held through the pauses', async () => {
    vi.useFakeTimers();
    const store = new EditorStore();
    bridge.invoke
      .mockRejectedValueOnce('Thumbnail extraction failed')
      .mockRejectedValueOnce('Thumbnail extraction failed')
      .mockResolvedValueOnce(STRIP);

    const loading = store.loadThumbnails('/v/clip.mp4');
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(499);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(store.isLoadingThumbnails).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.invoke).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(500);
    await loading;

    expect(bridge.invoke).toHaveBeenCalledTimes(3);
    expect(store.thumbnails).toEqual(STRIP);
    expect(store.isLoadingThumbnails).toBe(false);
    expect(logged.error).not.toHaveBeenCalled();
  });

  it('gives up after the third failure with an empty strip and a console line', async () => {
    vi.useFakeTimers();
    const store = new EditorStore();
    bridge.invoke.mockRejectedValue('Thumbnail extraction failed');

    const loading = store.loadThumbnails('/v/clip.mp4');
    await vi.advanceTimersByTimeAsync(1000);
    await loading;

    expect(bridge.invoke).toHaveBeenCalledTimes(3);
    expect(store.thumbnails).toEqual([]);
    expect(store.isLoadingThumbnails).toBe(false);
    expect(logged.error).toHaveBeenCalledWith(
      '[Editor] Failed to extract thumbnails:',
      'Thumbnail extraction failed',
    );
  });

  it('drops a strip that arrives after a reset for the next file', async () => {
    const store = new EditorStore();
    const strip = deferred<string[]>();
    bridge.invoke.mockReturnValueOnce(strip.promise);
    const loading = store.loadThumbnails('/v/old.mp4');
    await settle();

    store.reset();
    strip.resolve(STRIP);
    await loading;
    expect(store.thumbnails).toEqual([]);
    expect(store.isLoadingThumbnails).toBe(false);
  });
});

describe('editorStore.runCropDetect', () => {
  it.each([
    ['a letterbox', { w: 1280, h: 544, x: 0, y: 88 }],
    ['the whole frame', { w: 1280, h: 720, x: 0, y: 0 }],
  ])('takes %s as the crop', async (_, rect) => {
    const store = new EditorStore();
    const detection = deferred<typeof rect>();
    bridge.invoke.mockReturnValueOnce(detection.promise);

    const running = store.runCropDetect('/v/clip.mp4');
    expect(store.isDetectingCrop).toBe(true);
    expect(bridge.invoke).toHaveBeenCalledWith('detect_crop', { path: '/v/clip.mp4' });
    detection.resolve(rect);
    await running;

    expect([store.cropW, store.cropH, store.cropX, store.cropY]).toEqual([
      rect.w,
      rect.h,
      rect.x,
      rect.y,
    ]);
    expect(store.isDetectingCrop).toBe(false);
  });

  it('keeps the crop and shows nothing when nothing is detected', async () => {
    const store = new EditorStore();
    Object.assign(store, { cropW: 640, cropH: 360, cropX: 20, cropY: 10 });
    bridge.invoke.mockRejectedValueOnce('No crop detected');
    await store.runCropDetect('/v/clip.mp4');
    expect([store.cropW, store.cropH, store.cropX, store.cropY]).toEqual([640, 360, 20, 10]);
    expect(store.isDetectingCrop).toBe(false);
    expect(logged.error).not.toHaveBeenCalled();
  });
});

describe('editorStore watermark', () => {
  it('builds the preview from the file read, across a large image', async () => {
    const store = new EditorStore();
    const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) % 256);
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    bridge.invoke.mockResolvedValueOnce(btoa(binary));

    const choosing = store.setWatermark('/img/logo.png');
    expect(store.watermarkPath).toBe('/img/logo.png');
    await choosing;
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:fs|read_file', { path: '/img/logo.png' });
    expect(store.watermarkPreview).toBe(`data:image/png;base64,${btoa(binary)}`);
  });

  it('keeps an unreadable image chosen but without a preview', async () => {
    const store = new EditorStore();
    bridge.invoke.mockResolvedValueOnce(btoa('png'));
    await store.setWatermark('/img/first.png');
    bridge.invoke.mockRejectedValueOnce('Permission denied');
    await store.setWatermark('/img/locked.png');

    expect(store.watermarkPath).toBe('/img/locked.png');
    expect(store.watermarkPreview).toBe('');
    expect(store.getSettings().watermarkPath).toBe('/img/locked.png');
    expect(logged.error).toHaveBeenCalledWith(
      '[Editor] Failed to read watermark:',
      'Permission denied',
    );
  });

  it.each([
    [
      'Failed to read file /img/logo.png: larger than 50 MiB',
      'Image too large: a watermark can be at most 50 MB.',
    ],
    [
      'Failed to read file /img/logo.png: not a regular file',
      'Not an image file: the watermark must be a PNG image.',
    ],
  ])(
    'refuses what the shell will not read (%s), keeping the earlier image',
    async (error, text) => {
      toastStore.clear();
      const store = new EditorStore();
      bridge.invoke.mockResolvedValueOnce(btoa('png'));
      await store.setWatermark('/img/first.png');
      bridge.invoke.mockRejectedValueOnce(error);
      await store.setWatermark('/img/logo.png');

      expect(store.watermarkPath).toBe('/img/first.png');
      expect(store.watermarkPreview).toBe(`data:image/png;base64,${btoa('png')}`);
      expect(store.getSettings().watermarkPath).toBe('/img/first.png');
      expect(toastStore.toasts.map((toast) => [toast.type, toast.message])).toEqual([
        ['error', text],
      ]);
    },
  );

  it('keeps position, opacity and size through removing and choosing again', async () => {
    const store = new EditorStore();
    bridge.invoke.mockResolvedValue(btoa('png'));
    await store.setWatermark('/img/a.png');
    Object.assign(store, {
      watermarkPosition: 'top-left',
      watermarkOpacity: 45,
      watermarkScale: 30,
    });

    store.removeWatermark();
    expect([store.watermarkPath, store.watermarkPreview]).toEqual(['', '']);
    await store.setWatermark('/img/b.png');
    expect([store.watermarkPosition, store.watermarkOpacity, store.watermarkScale]).toEqual([
      'top-left',
      45,
      30,
    ]);
  });
});

describe('editorStore settings', () => {
  it('gives the ten values in record order with opacity and size as fractions', () => {
    const store = new EditorStore();
    Object.assign(store, {
      trimStart: 10,
      trimEnd: 20,
      cropW: 640,
      cropH: 480,
      cropX: 8,
      cropY: 4,
      watermarkPath: '/img/logo.png',
      watermarkPosition: 'bottom-left',
    });
    const settings = store.getSettings();
    expect(Object.keys(settings)).toEqual([
      'trimStart',
      'trimEnd',
      'cropW',
      'cropH',
      'cropX',
      'cropY',
      'watermarkPath',
      'watermarkPosition',
      'watermarkOpacity',
      'watermarkScale',
    ]);
    expect(settings).toEqual({
      trimStart: 10,
      trimEnd: 20,
      cropW: 640,
      cropH: 480,
      cropX: 8,
      cropY: 4,
      watermarkPath: '/img/logo.png',
      watermarkPosition: 'bottom-left',
      watermarkOpacity: 0.8,
      watermarkScale: 0.15,
    });
  });

  it('reset brings back every start value, pictures included', async () => {
    const store = new EditorStore();
    bridge.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'extract_frame_at') return FRAME;
      if (cmd === 'extract_thumbnails') return STRIP;
      return btoa('png');
    });
    await store.preload('/v/clip.mp4', 8);
    await settle();
    await store.setWatermark('/img/logo.png');
    Object.assign(store, { trimStart: 1, trimEnd: 3, cropW: 100, cropH: 50, cropX: 2, cropY: 2 });
    Object.assign(store, { watermarkPosition: 'center', watermarkOpacity: 5, watermarkScale: 50 });

    store.reset();
    const fresh = new EditorStore();
    expect(store.getSettings()).toEqual(fresh.getSettings());
    expect([store.posterFrame, store.thumbnails, store.watermarkPreview]).toEqual(['', [], '']);
    expect([store.isLoadingThumbnails, store.isDetectingCrop]).toEqual([false, false]);
  });
});
