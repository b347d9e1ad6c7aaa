// Automatic error reports, sent from the page only while the user allows them. The access
// token and the endpoint are build settings; neither is ever written to the console.
import Rollbar from 'rollbar';
import { settingsStore } from '../stores/settings.svelte';

export interface ErrorContext {
  context: 'probeVideo' | 'compressVideo' | 'bulkCompress';
  [key: string]: unknown;
}

const APP_VERSION = import.meta.env.VITE_APP_VERSION || '1.2.1';

let reporter: Rollbar | null = null;

function reporterOptions(): Rollbar.Configuration {
  const options: Rollbar.Configuration = {
    accessToken: import.meta.env.VITE_ERROR_REPORT_TOKEN ?? '',
    environment: 'production',
    captureUncaught: true,
    captureUnhandledRejections: true,
    payload: {
      client: { javascript: { code_version: APP_VERSION, source_map_enabled: true } },
    },
  };
  const endpoint = import.meta.env.VITE_ERROR_REPORT_URL;
  if (endpoint) options.endpoint = endpoint;
  return options;
}

/** Creates the reporter when the user allows error reports and none runs yet. */
export function initErrorReporting(): void {
  if (!settingsStore.errorReportingEnabled) {
    console.warn('[Rollbar] Error reporting disabled by user');
    return;
  }
  // A second reporter would catch uncaught errors too, out of reach of stopErrorReporting.
  if (reporter) return;
  reporter = new Rollbar(reporterOptions());
  console.log('[Rollbar] Initialized');
}

/** Starts reporting unless a reporter is already running. */
export function ensureErrorReporting(): void {
  if (!reporter) initErrorReporting();
}

/** Switches the reporter off, automatic captures included, and drops it. */
export function stopErrorReporting(): void {
  if (!reporter) return;
  reporter.configure({ enabled: false, captureUncaught: false, captureUnhandledRejections: false });
  reporter = null;
  console.log('[Rollbar] Disabled');
}

/** Reports one failure with its context; never fails to the caller. */
export function reportError(error: unknown, context: ErrorContext): void {
  const err = error instanceof Error ? error : new Error(String(error));
  if (!settingsStore.errorReportingEnabled || !reporter) {
    console.error('[Rollbar] (disabled)', err, context);
    return;
  }
  try {
    reporter.error(err, context);
  } catch {
    // The reporter's own failures stay inside it.
  }
  console.error('[Rollbar]', err, context);
}
