import { beforeEach, describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import {
  invokeCancelCompression,
  invokeCompressVideo,
  invokeDetectCrop,
  invokeExtractFrameAt,
  invokeExtractThumbnails,
  invokeGetOutputPath,
  invokeProbeVideo,
} from './commands';
import { chooseSavePath, chooseVideoFiles, openPath, openUrl } from './system';
import type { CompressSettings } from './types';

beforeEach(() => bridge.resetFakeBridge());

const settings = { inputPath: '/v/a.mov', outputPath: '/v/a-squeezed.mp4' } as CompressSettings;

describe('command wrappers', () => {
  it.each([
    ['probe', () => invokeProbeVideo('/v/a.mov'), 'probe_video', { path: '/v/a.mov' }],
    ['compress', () => invokeCompressVideo(settings), 'compress_video', { settings }],
    ['cancel', () => invokeCancelCompression(), 'cancel_compression', {}],
    [
      'output path, default suffix',
      () => invokeGetOutputPath('/v/a.mov'),
      'get_output_path',
      { inputPath: '/v/a.mov', suffix: 'squeezed' },
    ],
    [
      'output path, own suffix',
      () => invokeGetOutputPath('/v/a.mov', 'small'),
      'get_output_path',
      { inputPath: '/v/a.mov', suffix: 'small' },
    ],
    [
      'thumbnails, defaults',
      () => invokeExtractThumbnails('/v/a.mov'),
      'extract_thumbnails',
      { path: '/v/a.mov', count: 20, width: 160 },
    ],
    [
      'frame, default width',
      () => invokeExtractFrameAt('/v/a.mov', 1.5),
      'extract_frame_at',
      { path: '/v/a.mov', timestamp: 1.5, width: 320 },
    ],
    ['crop', () => invokeDetectCrop('/v/a.mov'), 'detect_crop', { path: '/v/a.mov' }],
  ])('%s sends its keys', async (_name, call, command, args) => {
    await call();
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith(command, args);
  });

  it('passes the command answer and the command failure through', async () => {
    bridge.invoke.mockResolvedValueOnce({ w: 100, h: 50, x: 0, y: 10 });
    await expect(invokeDetectCrop('/v/a.mov')).resolves.toEqual({ w: 100, h: 50, x: 0, y: 10 });
    bridge.invoke.mockRejectedValueOnce('No crop detected');
    await expect(invokeDetectCrop('/v/a.mov')).rejects.toBe('No crop detected');
  });
});

describe('opener and dialogs', () => {
  it.each([
    [
      'video files',
      () => chooseVideoFiles('Select video files', true),
      'plugin:dialog|open',
      {
        options: {
          title: 'Select video files',
          multiple: true,
          filters: [
            { name: 'Video Files', extensions: ['mp4', 'mov', 'avi', 'mkv', 'webm', 'gif'] },
          ],
        },
      },
    ],
    [
      'save',
      () =>
        chooseSavePath('Save', '/v/a-squeezed.mp4', [{ name: 'MP4 Video', extensions: ['mp4'] }]),
      'plugin:dialog|save',
      {
        options: {
          title: 'Save',
          defaultPath: '/v/a-squeezed.mp4',
          filters: [{ name: 'MP4 Video', extensions: ['mp4'] }],
        },
      },
    ],
    [
      'address',
      () => openUrl('https://example.org'),
      'plugin:opener|open_url',
      { url: 'https://example.org', with: null },
    ],
    ['path', () => openPath('/v'), 'plugin:opener|open_path', { path: '/v', with: null }],
  ])('%s', async (_name, call, command, args) => {
    await call();
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith(command, args);
  });

  // What cannot be opened is said in a toast (system.test.ts); a dialog's failure is the
  // calling screen's to show.
  it("lets a dialog's failure reach the calling screen", async () => {
    bridge.invoke.mockRejectedValueOnce('no portal');
    await expect(chooseVideoFiles('Select video files', true)).rejects.toBe('no portal');
  });
});
