// A stand-in for the shell's bridge script in page tests: it installs `window.__QUORVANE__`,
// so the real lib/bridge.ts runs over it. Every call goes through one recorded `invoke`, and
// events are delivered by `emit`.
import { vi } from 'vitest';
import type { NativeBridge, ShellEvent, UnlistenFn } from '../lib/bridge';

type Handler = (event: ShellEvent<unknown>) => void;
const handlers = new Map<string, Set<Handler>>();

export const invoke = vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>();

export const listen = vi.fn(async (event: string, handler: Handler): Promise<UnlistenFn> => {
  const forEvent = handlers.get(event) ?? new Set<Handler>();
  handlers.set(event, forEvent);
  forEvent.add(handler);
  return () => forEvent.delete(handler);
});

const fake: NativeBridge = { invoke, listen, label: 'main' };
Object.defineProperty(window, '__QUORVANE__', { value: fake, configurable: true });

/** Delivers an event to the current subscribers, as the shell's bridge does. */
export function emit(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload });
}

export function subscriberCount(event: string): number {
  return handlers.get(event)?.size ?? 0;
}

/** The names of the commands invoked so far, in order. */
export function invokedCommands(): string[] {
  return invoke.mock.calls.map(([cmd]) => cmd);
}

export function resetFakeBridge(): void {
  handlers.clear();
  invoke.mockReset();
  invoke.mockResolvedValue(null);
  listen.mockClear();
}
