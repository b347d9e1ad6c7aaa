// Automatic error reports, sent from the page only while the user allows them, with no path
// or file name in them. The access token and the endpoint are build settings; neither is
// ever written to the console. The reporting library is loaded only once the user has
// allowed reports.
import type Rollbar from 'rollbar';
import { settingsStore } from '../stores/settings.svelte';
import { scrubReport } from './reportPaths';

export interface ErrorContext {
  context: 'probeVideo' | 'compressVideo' | 'bulkCompress';
  [key: string]: unknown;
}

const APP_VERSION = import.meta.env.VITE_APP_VERSION || '1.2.1';

let reporter: Rollbar | null = null;
// While the library loads: whether a reporter should run once it is in, and the reports
// made meanwhile, which leave as soon as it is.
let loading: Promise<void> | null = null;
let wanted = false;
const waiting: [Error, ErrorContext][] = [];

function reporterOptions(): Rollbar.Configuration {
  const options: Rollbar.Configuration = {
    accessToken: import.meta.env.VITE_ERROR_REPORT_TOKEN ?? '',
    environment: 'production',
    captureUncaught: true,
    captureUnhandledRejections: true,
    payload: {
      client: { javascript: { code_version: APP_VERSION, source_map_enabled: true } },
    },
    // Console lines carry what the page logs of reports and failures, paths and all, into
    // every later report.
    autoInstrument: { log: false },
    // The last look at a report before it leaves, after everything the reporter adds to it,
    // telemetry included. The reporter drops a hook that throws and then sends unchecked, so
    // this one never throws, and a report it cannot scrub stays here.
    checkIgnore: (_uncaught, _args, report) => {
      try {
        scrubReport(report, (report as { custom?: unknown }).custom);
        return false;
      } catch {
        return true;
      }
    },
  };
  const endpoint = import.meta.env.VITE_ERROR_REPORT_URL;
  if (endpoint) options.endpoint = endpoint;
  return options;
}

function send(to: Rollbar, err: Error, context: ErrorContext): void {
  try {
    to.error(err, context);
  } catch {
    // The reporter's own failures stay inside it.
  }
  console.error('[Rollbar]', err, context);
}

function disable(target: Rollbar): void {
  target.configure({ enabled: false, captureUncaught: false, captureUnhandledRejections: false });
  console.log('[Rollbar] Disabled');
}

async function load(): Promise<void> {
  let Reporter: typeof Rollbar;
  try {
    Reporter = (await import('rollbar')).default;
  } catch (error) {
    console.error('[Rollbar] Failed to load the reporter:', error);
    for (const [err, context] of waiting.splice(0))
      console.error('[Rollbar] (disabled)', err, context);
    return;
  } finally {
    loading = null;
  }
  // Switched off while loading, with nothing reported meanwhile: no reporter is needed.
  if (!wanted && waiting.length === 0) return;
  const created = new Reporter(reporterOptions());
  console.log('[Rollbar] Initialized');
  for (const [err, context] of waiting.splice(0)) send(created, err, context);
  if (wanted) reporter = created;
  else disable(created);
}

/**
 * Creates the reporter when the user allows error reports and none runs yet. The answer
 * settles once the reporter runs; callers need not wait for it.
 */
export function initErrorReporting(): Promise<void> {
  if (!settingsStore.errorReportingEnabled) {
    console.warn('[Rollbar] Error reporting disabled by user');
    return Promise.resolve();
  }
  // A second reporter would catch uncaught errors too, out of reach of stopErrorReporting.
  if (reporter) return Promise.resolve();
  wanted = true;
  loading ??= load();
  return loading;
}

/** Starts reporting unless a reporter is already running. */
export function ensureErrorReporting(): Promise<void> {
  return reporter ? Promise.resolve() : initErrorReporting();
}

/** Switches the reporter off, automatic captures included, and drops it. */
export function stopErrorReporting(): void {
  wanted = false;
  if (!reporter) return;
  disable(reporter);
  reporter = null;
}

/** Reports one failure with its context; never fails to the caller. */
export function reportError(error: unknown, context: ErrorContext): void {
  const err = error instanceof Error ? error : new Error(String(error));
  if (settingsStore.errorReportingEnabled && !reporter && loading && wanted) {
    waiting.push([err, context]);
    return;
  }
  if (!settingsStore.errorReportingEnabled || !reporter) {
    console.error('[Rollbar] (disabled)', err, context);
    return;
  }
  send(reporter, err, context);
}
