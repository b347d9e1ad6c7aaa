// Usage events, sent through the shell's analytics service only while the user allows it,
// with no path or file name in them.
import { analytics } from './bridge';
import { scrubEvent, scrubKey } from './reportPaths';
import { settingsStore } from '../stores/settings.svelte';

export const AnalyticsEvent = {
  APP_STARTED: 'app_started',
  FILE_SELECTED: 'file_selected',
  COMPRESSION_STARTED: 'compression_started',
  COMPRESSION_COMPLETED: 'compression_completed',
  COMPRESSION_FAILED: 'compression_failed',
  COMPRESSION_CANCELLED: 'compression_cancelled',
  UPDATE_DOWNLOADED: 'update_downloaded',
} as const;

export type AnalyticsEventName = (typeof AnalyticsEvent)[keyof typeof AnalyticsEvent];

/** Sends one event; callers never wait for it and it never fails. */
export function trackEvent(name: string, props?: Record<string, unknown>): void {
  // Read at every call, so a change in the settings applies to the next event.
  if (!settingsStore.analyticsEnabled) {
    console.warn('[Analytics] (disabled) Skipped:', name);
    return;
  }
  const failed = (error: unknown) =>
    console.warn('[Analytics] Failed to track event:', name, error);
  // Scrubbed here, before the shell queues it: a failure text names the files it failed on.
  let scrubbed: Record<string, unknown> | null = null;
  try {
    if (props) scrubbed = scrubEvent(props);
  } catch (error) {
    // What cannot be copied as JSON cannot be sent either.
    failed(error);
    return;
  }
  // The bridge answers a call it could not even post with a rejection too.
  analytics.trackEvent(scrubKey(name), scrubbed).catch(failed);
}
