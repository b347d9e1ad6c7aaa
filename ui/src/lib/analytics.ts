// Usage events, sent through the shell's analytics service only while the user allows it.
import { analytics } from './bridge';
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
  // The bridge answers a call it could not even post with a rejection too.
  analytics
    .trackEvent(name, props ?? null)
    .catch((error: unknown) => console.warn('[Analytics] Failed to track event:', name, error));
}
