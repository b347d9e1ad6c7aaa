import { describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { deferred, setUpStoreTests, type Deferred } from '../testing/storeTests';
import type { VideoInfo } from '../lib/types';
import { ProbeStore } from './probe.svelte';

const info: VideoInfo = {
  width: 1920,
  height: 1080,
  duration: 12.5,
  codec: 'h264',
  fps: 29.97,
  bitrate: 4500,
  hasAudio: true,
  fileSize: 7_000_000,
  aspectRatio: '16:9',
  filePath: '/v/clip.mov',
  fileName: 'clip.mov',
};

const logged = setUpStoreTests({ analyticsEnabled: true });

describe('probeStore.loadVideo', () => {
  it('fills videoMeta and sends file_selected with codec and size', async () => {
    const store = new ProbeStore();
    const probe = deferred<VideoInfo>();
    bridge.invoke.mockReturnValueOnce(probe.promise);

    const loading = store.loadVideo('/v/clip.mov');
    expect(store.isLoading).toBe(true);
    expect(bridge.invoke).toHaveBeenCalledWith('probe_video', { path: '/v/clip.mov' });
    probe.resolve(info);
    await loading;

    expect(store.videoMeta).toEqual(info);
    expect(store.isLoading).toBe(false);
    expect(store.error).toBeNull();
    expect(bridge.invoke).toHaveBeenLastCalledWith('plugin:analytics|track_event', {
      name: 'file_selected',
      props: { codec: 'h264', width: 1920, height: 1080 },
    });
  });

  it('turns a failure into the error text and a report, and sends no event', async () => {
    const store = new ProbeStore();
    bridge.invoke.mockRejectedValueOnce('No video stream found');
    await expect(store.loadVideo('/v/song.mp3')).resolves.toBeNull();

    expect(store.videoMeta).toBeNull();
    expect(store.isLoading).toBe(false);
    expect(store.error).toBe('Failed to load video: No video stream found');
    expect(bridge.invokedCommands()).toEqual(['probe_video']);
    const [label, reported, context] = logged.error.mock.calls[0];
    expect(label).toBe('[Rollbar] (disabled)');
    expect((reported as Error).message).toBe('No video stream found');
    expect(context).toEqual({ context: 'probeVideo', path: '/v/song.mp3' });
  });

  it('clears the last error and the last video before the next probe', async () => {
    const store = new ProbeStore();
    bridge.invoke.mockResolvedValueOnce(info);
    await store.loadVideo('/v/clip.mov');
    bridge.invoke.mockRejectedValueOnce('broken');
    await store.loadVideo('/v/broken.mov');
    expect(store.error).not.toBeNull();

    const probe = deferred<VideoInfo>();
    bridge.invoke.mockReturnValueOnce(probe.promise);
    const loading = store.loadVideo('/v/clip.mov');
    expect(store.error).toBeNull();
    expect(store.videoMeta).toBeNull();
    probe.resolve(info);
    await loading;
    expect(store.videoMeta).toEqual(info);
  });

  it('reset empties the store', async () => {
    const store = new ProbeStore();
    bridge.invoke.mockRejectedValueOnce('broken');
    await store.loadVideo('/v/x.mov');
    store.reset();
    expect([store.videoMeta, store.isLoading, store.error]).toEqual([null, false, null]);
  });

  it.each([
    ['an answer', (probe: Deferred<VideoInfo>) => probe.resolve(info)],
    ['a failure', (probe: Deferred<VideoInfo>) => probe.reject('broken')],
  ])('%s for a load that a reset or a later load replaced lands nowhere', async (_name, land) => {
    for (const replace of ['reset', 'later load'] as const) {
      const store = new ProbeStore();
      const first = deferred<VideoInfo>();
      const second = deferred<VideoInfo>();
      bridge.invoke.mockReturnValueOnce(first.promise);
      const left = store.loadVideo('/v/left.mov');
      let next: Promise<VideoInfo | null> | null = null;
      if (replace === 'reset') store.reset();
      else {
        bridge.invoke.mockReturnValueOnce(second.promise);
        next = store.loadVideo('/v/clip.mov');
      }
      land(first);
      await expect(left).resolves.toBeNull();
      expect(store.videoMeta).toBeNull();
      expect(store.error).toBeNull();
      expect(store.isLoading, replace).toBe(replace === 'later load');
      if (next) {
        second.resolve(info);
        await expect(next).resolves.toEqual(info);
        expect([store.videoMeta, store.isLoading]).toEqual([info, false]);
      }
    }
    expect(logged.error).not.toHaveBeenCalled();
  });
});
