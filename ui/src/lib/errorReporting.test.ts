import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { resetFakeBridge } from '../testing/fakeBridge';
import { settingsStore } from '../stores/settings.svelte';
import { invokeProbeVideo } from './commands';
import {
  ensureErrorReporting,
  initErrorReporting,
  reportError,
  stopErrorReporting,
} from './errorReporting';

interface FakeReporter {
  options: Record<string, unknown>;
  error: ReturnType<typeof vi.fn>;
  configure: ReturnType<typeof vi.fn>;
}

const reporters = vi.hoisted(() => [] as FakeReporter[]);
const library = vi.hoisted(() => ({ loaded: false }));

vi.mock('rollbar', () => {
  library.loaded = true;
  return {
    default: vi.fn(function (this: FakeReporter, options: Record<string, unknown>) {
      this.options = options;
      this.error = vi.fn();
      this.configure = vi.fn();
      reporters.push(this);
    }),
  };
});

const TOKEN = '0123456789abcdef0123456789abcdef';
let log: MockInstance<(...args: unknown[]) => void>;
let warn: MockInstance<(...args: unknown[]) => void>;
let error: MockInstance<(...args: unknown[]) => void>;

beforeEach(() => {
  reporters.length = 0;
  vi.stubEnv('VITE_ERROR_REPORT_TOKEN', TOKEN);
  vi.stubEnv('VITE_ERROR_REPORT_URL', 'http://127.0.0.1:9/errors/api/1/item/');
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  stopErrorReporting();
  settingsStore.errorReportingEnabled = false;
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

function consoleText(): string {
  return JSON.stringify([log.mock.calls, warn.mock.calls, error.mock.calls], (_k, v) =>
    v instanceof Error ? v.message : v,
  );
}

describe('error reporting', () => {
  // First in the file: the library is loaded once per test file.
  it('never loads the reporting library while the user has not allowed reports', async () => {
    await initErrorReporting();
    await ensureErrorReporting();
    reportError('boom', { context: 'probeVideo', path: '/v/a.mov' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(library.loaded).toBe(false);
    expect(reporters).toHaveLength(0);
    expect(warn).toHaveBeenCalledWith('[Rollbar] Error reporting disabled by user');
  });

  it('creates the reporter with the build settings and never logs the token', async () => {
    settingsStore.errorReportingEnabled = true;
    await initErrorReporting();
    expect(library.loaded).toBe(true);
    expect(reporters).toHaveLength(1);
    expect(reporters[0].options).toEqual({
      accessToken: TOKEN,
      environment: 'production',
      captureUncaught: true,
      captureUnhandledRejections: true,
      endpoint: 'http://127.0.0.1:9/errors/api/1/item/',
      payload: { client: { javascript: { code_version: '1.2.1', source_map_enabled: true } } },
      autoInstrument: { log: false },
      checkIgnore: expect.any(Function),
    });
    expect(log).toHaveBeenCalledWith('[Rollbar] Initialized');
    reportError('boom', { context: 'probeVideo', path: '/v/a.mov' });
    stopErrorReporting();
    expect(consoleText()).not.toContain(TOKEN);
  });

  it('keeps one reporter: starting while running adds none, off and on again makes a new one', async () => {
    settingsStore.errorReportingEnabled = true;
    await Promise.all([ensureErrorReporting(), ensureErrorReporting(), initErrorReporting()]);
    await initErrorReporting();
    expect(reporters).toHaveLength(1);

    stopErrorReporting();
    expect(reporters[0].configure).toHaveBeenCalledWith(
      expect.objectContaining({ enabled: false }),
    );
    expect(log).toHaveBeenCalledWith('[Rollbar] Disabled');
    reportError('after stop', { context: 'compressVideo', preset: 'slow' });
    expect(reporters[0].error).not.toHaveBeenCalled();

    await ensureErrorReporting();
    expect(reporters).toHaveLength(2);
  });

  it('sends what is reported while the library loads, even when switched off meanwhile', async () => {
    settingsStore.errorReportingEnabled = true;
    const started = ensureErrorReporting();
    reportError('early', { context: 'probeVideo', path: '/v/a.mov' });
    stopErrorReporting();
    await started;
    expect(reporters).toHaveLength(1);
    expect(reporters[0].error.mock.calls.map((call) => (call[0] as Error).message)).toEqual([
      'early',
    ]);
    expect(reporters[0].configure).toHaveBeenCalledWith(
      expect.objectContaining({ enabled: false, captureUncaught: false }),
    );
    reportError('late', { context: 'probeVideo', path: '/v/b.mov' });
    expect(reporters[0].error).toHaveBeenCalledTimes(1);
  });

  it('starts no reporter when switched off while loading with nothing reported', async () => {
    settingsStore.errorReportingEnabled = true;
    const started = initErrorReporting();
    stopErrorReporting();
    await started;
    expect(reporters).toHaveLength(0);
  });

  it('stopping without a reporter does nothing', () => {
    stopErrorReporting();
    expect(log).not.toHaveBeenCalled();
  });

  it('reports a text as an error with that message, with the context as custom data', async () => {
    settingsStore.errorReportingEnabled = true;
    await initErrorReporting();
    const context = { context: 'compressVideo' as const, preset: 'slow' };
    reportError('Failed to spawn ffmpeg: not found', context);
    const [sent, custom] = reporters[0].error.mock.calls[0];
    expect(sent).toBeInstanceOf(Error);
    expect(sent.message).toBe('Failed to spawn ffmpeg: not found');
    expect(custom).toBe(context);
    expect(error).toHaveBeenCalledWith('[Rollbar]', sent, context);

    const original = new TypeError('bad');
    reportError(original, { context: 'bulkCompress', file: 'a.mov' });
    expect(reporters[0].error.mock.calls[1][0]).toBe(original);
  });

  it('writes only to the console when the setting is off or no reporter runs', async () => {
    reportError('nobody listens', { context: 'probeVideo', path: '/v/a.mov' });
    settingsStore.errorReportingEnabled = true;
    await initErrorReporting();
    settingsStore.errorReportingEnabled = false;
    reportError('switched off', { context: 'probeVideo', path: '/v/b.mov' });
    expect(reporters[0].error).not.toHaveBeenCalled();
    expect(error.mock.calls.map((call) => [call[0], (call[1] as Error).message])).toEqual([
      ['[Rollbar] (disabled)', 'nobody listens'],
      ['[Rollbar] (disabled)', 'switched off'],
    ]);
  });

  it('scrubs each report before it leaves with every path the page has handled', async () => {
    resetFakeBridge();
    settingsStore.errorReportingEnabled = true;
    await initErrorReporting();
    const check = reporters[0].options.checkIgnore as (
      uncaught: boolean,
      args: unknown[],
      report: Record<string, unknown>,
    ) => boolean;
    // Handled long before, by a probe: a later uncaught error's telemetry still names it.
    await invokeProbeVideo('/home/jane/Patients: Jane Doe/clinic visit.mov');
    const report = {
      body: {
        trace: { exception: { message: 'Patients: Jane Doe is gone' } },
        telemetry: [{ body: { message: 'dropped clinic visit.mov' } }],
      },
    };
    expect(check(true, [], report)).toBe(false);
    expect(report.body).toEqual({
      trace: { exception: { message: '<path> is gone' } },
      telemetry: [{ body: { message: 'dropped <path>.mov' } }],
    });
    // One it cannot scrub does not leave.
    const frozen = Object.freeze({ custom: { path: '/home/jane/x.mov' } });
    expect(check(false, [], frozen)).toBe(true);
  });

  it('keeps the reporter’s own failures inside', async () => {
    settingsStore.errorReportingEnabled = true;
    await initErrorReporting();
    reporters[0].error.mockImplementation(() => {
      throw new Error('network down');
    });
    expect(() => reportError('boom', { context: 'probeVideo', path: '/x' })).not.toThrow();
  });
});
