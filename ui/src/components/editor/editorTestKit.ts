// What the editor component tests share: a loaded clip's facts and a poster in the store.
import { cleanup } from '@testing-library/svelte';
import { afterEach, beforeEach } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import type { VideoInfo } from '../../lib/types';
import { videoInfo } from '../../testing/videoInfo';
import { editorStore } from '../../stores/editor.svelte';
import { toastStore } from '../../stores/toast.svelte';

export const POSTER = 'data:image/png;base64,cG9zdGVy';

export const hdClip: VideoInfo = videoInfo({
  duration: 60,
  fps: 30,
  bitrate: 2000,
  fileSize: 15_000_000,
  filePath: '/v/clip.mp4',
  fileName: 'clip.mp4',
});

/** A fresh store, toasts and bridge per test, and the rendered components removed after. */
export function setUpEditorTests() {
  beforeEach(() => {
    bridge.resetFakeBridge();
    editorStore.reset();
    toastStore.clear();
  });
  afterEach(cleanup);
}

/** Puts a poster into the store as the root's preload does; with an empty strip. */
export async function loadPoster(): Promise<void> {
  bridge.invoke.mockImplementation(async (cmd) => {
    if (cmd === 'extract_frame_at') return POSTER;
    return [];
  });
  await editorStore.preload(hdClip.filePath, hdClip.duration);
  await new Promise((resolve) => setTimeout(resolve, 0));
  bridge.resetFakeBridge();
}
