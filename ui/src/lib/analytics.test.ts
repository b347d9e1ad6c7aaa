import { describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import { settingsStore } from '../stores/settings.svelte';
import { AnalyticsEvent, trackEvent } from './analytics';
import { DRAG_DROP_EVENT, listen } from './bridge';
import { invokeCompressVideo } from './commands';
import type { CompressSettings } from './types';

const logged = setUpStoreTests({ analyticsEnabled: false });

describe('trackEvent', () => {
  it('with analytics off invokes nothing and warns once per event', () => {
    trackEvent('app_started', { locale: 'en' });
    trackEvent('file_selected');
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(logged.warn.mock.calls).toEqual([
      ['[Analytics] (disabled) Skipped:', 'app_started'],
      ['[Analytics] (disabled) Skipped:', 'file_selected'],
    ]);
  });

  it('with analytics on hands the events to the shell in order, props null when absent', () => {
    settingsStore.analyticsEnabled = true;
    trackEvent('compression_started', { preset: 'slow', crf: 23 });
    trackEvent('compression_cancelled');
    expect(bridge.invoke.mock.calls).toEqual([
      [
        'plugin:analytics|track_event',
        { name: 'compression_started', props: { preset: 'slow', crf: 23 } },
      ],
      ['plugin:analytics|track_event', { name: 'compression_cancelled', props: null }],
    ]);
    expect(logged.warn).not.toHaveBeenCalled();
  });

  it('reads the setting at every call', () => {
    trackEvent('a');
    settingsStore.analyticsEnabled = true;
    trackEvent('b');
    settingsStore.analyticsEnabled = false;
    trackEvent('c');
    expect(bridge.invoke.mock.calls.map(([, args]) => args?.name)).toEqual(['b']);
  });

  it.each([
    ['rejected', () => bridge.invoke.mockRejectedValueOnce('the event loop has ended')],
    [
      'not posted',
      () =>
        bridge.invoke.mockImplementationOnce(() => {
          throw 'the event loop has ended';
        }),
    ],
  ])('logs a %s invocation and never fails the caller', async (_name, failNext) => {
    settingsStore.analyticsEnabled = true;
    failNext();
    expect(() => trackEvent('app_started')).not.toThrow();
    await vi.waitFor(() =>
      expect(logged.warn).toHaveBeenCalledWith(
        '[Analytics] Failed to track event:',
        'app_started',
        'the event loop has ended',
      ),
    );
  });

  it.each([
    [
      '/media/x/Patients: Jane Doe',
      'The output folder /media/x/Patients: Jane Doe is on a disk that is read-only.',
      'The output folder <path> is on a disk that is read-only.',
    ],
    [
      '/home/jane/gone',
      'The output folder /home/jane/gone does not exist.',
      'The output folder <path> does not exist.',
    ],
    [
      '/srv/Doe',
      'FFmpeg could not write /srv/Doe/Jane Doe private-squeezed.mp4: No space left on device',
      'FFmpeg could not write <path>.mp4: No space left on device',
    ],
  ])('a failure into %s reaches the shell with no path in it', async (folder, text, sent) => {
    settingsStore.analyticsEnabled = true;
    bridge.invoke.mockRejectedValueOnce(text);
    const settings = {
      inputPath: '/home/jane/Videos/Jane Doe private.mov',
      outputPath: `${folder}/Jane Doe private-squeezed.mp4`,
    } as CompressSettings;
    const failure = await invokeCompressVideo(settings).catch((error: unknown) => error);
    const props = { error: failure };
    trackEvent(AnalyticsEvent.COMPRESSION_FAILED, props);
    const [, args] = bridge.invoke.mock.calls.at(-1)!;
    expect(args).toEqual({ name: 'compression_failed', props: { error: sent } });
    expect(props.error).toBe(text);
  });

  it('knows the names of files dropped on the window, wherever they recur', async () => {
    settingsStore.analyticsEnabled = true;
    await listen(DRAG_DROP_EVENT, () => {});
    bridge.emit(DRAG_DROP_EVENT, { type: 'drop', paths: ['/home/jane/Doe family/holiday'] });
    trackEvent('e2e', { note: 'holiday could not be read', 'Doe family': 1 });
    expect(bridge.invoke.mock.calls.at(-1)).toEqual([
      'plugin:analytics|track_event',
      { name: 'e2e', props: { note: '<path> could not be read', '<path>': 1 } },
    ]);
  });

  it('logs properties that cannot be sent as JSON and sends nothing', () => {
    settingsStore.analyticsEnabled = true;
    trackEvent('app_started', { size: 1n });
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(logged.warn).toHaveBeenCalledWith(
      '[Analytics] Failed to track event:',
      'app_started',
      expect.any(TypeError),
    );
  });
});
