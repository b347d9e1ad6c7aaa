import { describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import { settingsStore } from '../stores/settings.svelte';
import { trackEvent } from './analytics';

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
});
