import { describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { deferred, setUpStoreTests, type Deferred } from '../testing/storeTests';
import type { ShellEvent } from '../lib/bridge';
import type { CompressProgress, CompressResult, CompressSettings } from '../lib/types';
import { CompressionStore } from './compression.svelte';

const PROGRESS = 'compress-progress';

const settings: CompressSettings = {
  inputPath: '/v/clip.mov',
  outputPath: '/v/clip-squeezed.mp4',
  width: 900,
  crf: 23,
  preset: 'slow',
  keepAudio: true,
  audioBitrate: '128k',
  maxFps: 30,
  trimStart: 0,
  trimEnd: 0,
  cropW: 0,
  cropH: 0,
  cropX: 0,
  cropY: 0,
  watermarkPath: '',
  watermarkPosition: '',
  watermarkOpacity: 0,
  watermarkScale: 0,
};

const result: CompressResult = {
  outputPath: '/v/clip-squeezed.mp4',
  posterPath: '/v/clip-squeezed-poster.png',
  outputSize: 1_000_000,
  inputSize: 7_000_000,
  duration: 4.2,
};

const progress = (percent: number): CompressProgress => ({
  percent,
  currentTime: percent / 10,
  fps: 60,
  speed: '2.0x',
  estimatedSize: percent * 1000,
});

/** Routes each command to a handler; `compress_video` stays open until the test settles it. */
function nativeSide() {
  const jobs: Deferred<CompressResult>[] = [];
  const cancel = vi.fn<() => Promise<unknown>>(async () => null);
  bridge.invoke.mockImplementation((cmd) => {
    if (cmd === 'compress_video') {
      jobs.push(deferred<CompressResult>());
      return jobs.at(-1)!.promise;
    }
    if (cmd === 'cancel_compression') return cancel();
    return Promise.resolve(null);
  });
  return {
    finish: (r: CompressResult) => jobs.at(-1)!.resolve(r),
    fail: (e: unknown) => jobs.at(-1)!.reject(e),
    cancel,
    jobs,
  };
}

const events = () =>
  bridge.invoke.mock.calls
    .filter(([cmd]) => cmd === 'plugin:analytics|track_event')
    .map(([, args]) => [args?.name, args?.props]);

/** Lets the store's awaits run. */
const settle = () => new Promise((r) => setTimeout(r, 0));

const logged = setUpStoreTests({ analyticsEnabled: true });

describe('compressionStore.startCompression', () => {
  it('shows progress while the job runs and ends with the result', async () => {
    const native = nativeSide();
    const store = new CompressionStore();
    const job = store.startCompression(settings);
    expect(store.isCompressing).toBe(true);
    await settle();
    expect(bridge.invoke).toHaveBeenCalledWith('compress_video', { settings });

    bridge.emit(PROGRESS, progress(10));
    bridge.emit(PROGRESS, progress(55));
    expect(store.progress).toEqual(progress(55));

    native.finish(result);
    await job;
    expect(store.result).toEqual(result);
    expect(store.error).toBeNull();
    expect(store.isCompressing).toBe(false);
    expect(bridge.subscriberCount(PROGRESS)).toBe(0);
    expect(events()).toEqual([
      ['compression_started', { preset: 'slow', crf: 23 }],
      ['compression_completed', { preset: 'slow', crf: 23 }],
    ]);
  });

  it('turns a failure into the error text, a report and compression_failed', async () => {
    const native = nativeSide();
    const store = new CompressionStore();
    const job = store.startCompression(settings);
    await settle();
    native.fail('FFmpeg failed with exit code: 1');
    await expect(job).resolves.toBeUndefined();

    expect(store.error).toBe('Compression failed: FFmpeg failed with exit code: 1');
    expect(store.result).toBeNull();
    expect(store.isCompressing).toBe(false);
    expect(bridge.subscriberCount(PROGRESS)).toBe(0);
    expect(events()).toEqual([
      ['compression_started', { preset: 'slow', crf: 23 }],
      ['compression_failed', { error: 'FFmpeg failed with exit code: 1' }],
    ]);
    const report = logged.error.mock.calls.find(([label]) => label === '[Rollbar] (disabled)');
    expect(report?.[2]).toEqual({ context: 'compressVideo', preset: 'slow' });
  });

  it('a job cancelled by the user ends with neither result nor error, and no failure event', async () => {
    const native = nativeSide();
    const store = new CompressionStore();
    const job = store.startCompression(settings);
    await settle();
    bridge.emit(PROGRESS, progress(30));

    await store.cancelCompression();
    expect(native.cancel).toHaveBeenCalledOnce();
    expect(store.isCompressing).toBe(false);
    expect(store.progress).toBeNull();
    // The subscription ended with the cancel: a late payload changes nothing.
    bridge.emit(PROGRESS, progress(31));
    expect(store.progress).toBeNull();

    native.fail('Cancelled');
    await job;
    expect(store.result).toBeNull();
    expect(store.error).toBeNull();
    expect(store.isCompressing).toBe(false);
    expect(events()).toEqual([
      ['compression_started', { preset: 'slow', crf: 23 }],
      ['compression_cancelled', null],
    ]);
    expect(logged.error).not.toHaveBeenCalled();
  });

  it('only the exact text "Cancelled" counts as a cancel', async () => {
    const native = nativeSide();
    const store = new CompressionStore();
    const job = store.startCompression(settings);
    await settle();
    native.fail('Cancelled by the system');
    await job;
    expect(store.error).toBe('Compression failed: Cancelled by the system');
  });

  it('goes on without progress when the subscription cannot be made', async () => {
    const native = nativeSide();
    bridge.listen.mockRejectedValueOnce('not allowed');
    const store = new CompressionStore();
    const job = store.startCompression(settings);
    await settle();
    expect(logged.error).toHaveBeenCalledWith('Failed to set up progress listener:', 'not allowed');
    native.finish(result);
    await job;
    expect(store.result).toEqual(result);
  });

  it('a cancel made while the subscription is being set up ends it and lets no progress in', async () => {
    nativeSide();
    let finishSubscribing!: () => void;
    let handler!: (event: ShellEvent<unknown>) => void;
    const unlisten = vi.fn();
    bridge.listen.mockImplementationOnce(
      (_event, h) =>
        new Promise((resolve) => {
          handler = h;
          finishSubscribing = () => resolve(unlisten);
        }),
    );
    const store = new CompressionStore();
    const job = store.startCompression(settings);
    await store.cancelCompression();
    finishSubscribing();
    await job;
    handler({ event: PROGRESS, payload: progress(40) });
    expect(store.progress).toBeNull();
    expect(unlisten).toHaveBeenCalled();
    expect(bridge.invokedCommands(), 'no job starts after the cancel').not.toContain(
      'compress_video',
    );
  });
});

describe('compressionStore.cancelCompression', () => {
  it.each<[string, (job: Deferred<CompressResult>) => void]>([
    ['the cancel answer', (job) => job.reject('Cancelled')],
    ['a failure', (job) => job.reject('FFmpeg failed with exit code: 255')],
    ['a result', (job) => job.resolve(result)],
  ])(
    'a cancelled job settling with %s leaves the job started after it running',
    async (_name, end) => {
      const native = nativeSide();
      const store = new CompressionStore();
      const first = store.startCompression(settings);
      await settle();
      await store.cancelCompression();
      const second = store.startCompression(settings);
      await settle();

      end(native.jobs[0]);
      await first;
      expect([store.isCompressing, store.result, store.error]).toEqual([true, null, null]);
      bridge.emit(PROGRESS, progress(10));
      expect(store.progress).toEqual(progress(10));

      native.jobs[1].resolve(result);
      await second;
      expect([store.isCompressing, store.result, store.error]).toEqual([false, result, null]);
    },
  );

  it('a failed cancel is logged and still marks the store idle', async () => {
    const native = nativeSide();
    native.cancel.mockRejectedValueOnce('no job');
    const store = new CompressionStore();
    void store.startCompression(settings);
    await settle();
    bridge.emit(PROGRESS, progress(20));
    await store.cancelCompression();
    expect(logged.error).toHaveBeenCalledWith('Cancel error:', 'no job');
    expect(store.isCompressing).toBe(false);
    expect(store.progress).toBeNull();
    expect(bridge.subscriberCount(PROGRESS)).toBe(0);
    expect(events().map(([name]) => name)).not.toContain('compression_cancelled');
  });
});

describe('compressionStore.reset', () => {
  it('returns to idle and ends the subscription', async () => {
    nativeSide();
    const store = new CompressionStore();
    void store.startCompression(settings);
    await settle();
    bridge.emit(PROGRESS, progress(20));
    store.reset();
    expect([store.progress, store.isCompressing, store.result, store.error]).toEqual([
      null,
      false,
      null,
      null,
    ]);
    expect(bridge.subscriberCount(PROGRESS)).toBe(0);
  });
});
