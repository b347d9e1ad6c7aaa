// What the store tests share: the per-test set-up over the fake bridge, and answers the test
// settles by hand.
import { afterEach, beforeEach, vi, type MockInstance } from 'vitest';
import { settingsStore } from '../stores/settings.svelte';
import { resetFakeBridge } from './fakeBridge';

type ConsoleSpy = MockInstance<(...args: unknown[]) => void>;

/**
 * Before each test: a fresh fake bridge, analytics as given, and the console's errors and
 * warnings recorded rather than printed. Answers those two recordings, renewed per test.
 */
export function setUpStoreTests({ analyticsEnabled }: { analyticsEnabled: boolean }) {
  const logged = {} as { error: ConsoleSpy; warn: ConsoleSpy };
  beforeEach(() => {
    resetFakeBridge();
    settingsStore.analyticsEnabled = analyticsEnabled;
    logged.error = vi.spyOn(console, 'error').mockImplementation(() => {});
    logged.warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    settingsStore.analyticsEnabled = false;
    vi.restoreAllMocks();
  });
  return logged;
}

/** A promise with its settling functions, for a command answer the test gives by hand. */
export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}
