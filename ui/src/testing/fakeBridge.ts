// A stand-in for the client module in store tests: every call, the shell services included,
// goes through one recorded `invoke`, and events are delivered by `emit`.
import { vi } from 'vitest';
import type {
  DialogFilter,
  DragDropPayload,
  OpenDialogOptions,
  SaveDialogOptions,
  UnlistenFn,
} from '../lib/bridge';

export type { DialogFilter, DragDropPayload, OpenDialogOptions, SaveDialogOptions, UnlistenFn };

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();

export const invoke = vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>();

export const listen = vi.fn(
  async (event: string, handler: (payload: never) => void): Promise<UnlistenFn> => {
    const forEvent = handlers.get(event) ?? new Set<Handler>();
    handlers.set(event, forEvent);
    const entry = handler as Handler;
    forEvent.add(entry);
    return () => forEvent.delete(entry);
  },
);

/** Delivers an event to the current subscribers, as the shell's bridge does. */
export function emit(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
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

export const currentWindowLabel = () => 'main';

export const analytics = {
  trackEvent: (name: string, props: Record<string, unknown> | null) =>
    invoke('plugin:analytics|track_event', { name, props }),
};

export const dialog = {
  open: (options: OpenDialogOptions = {}) => invoke('plugin:dialog|open', { options }),
  save: (options: SaveDialogOptions = {}) => invoke('plugin:dialog|save', { options }),
};

export const opener = {
  openUrl: (url: string) => invoke('plugin:opener|open_url', { url, with: null }),
  openPath: (path: string) => invoke('plugin:opener|open_path', { path, with: null }),
};

export const store = {
  load: (path: string, options: { autoSave: number }) =>
    invoke('plugin:store|load', { path, options }),
  get: (rid: number, key: string) => invoke('plugin:store|get', { rid, key }),
  set: (rid: number, key: string, value: unknown) =>
    invoke('plugin:store|set', { rid, key, value }),
  delete: (rid: number, key: string) => invoke('plugin:store|delete', { rid, key }),
};

export const fs = {
  readFile: async (path: string) => {
    const base64 = (await invoke('plugin:fs|read_file', { path })) as string;
    return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  },
};

const windowCall = (operation: string, args: Record<string, unknown> = {}) =>
  invoke(`plugin:window|${operation}`, { label: 'main', ...args });

export const appWindow = {
  minimize: () => windowCall('minimize'),
  maximize: () => windowCall('maximize'),
  unmaximize: () => windowCall('unmaximize'),
  toggleMaximize: () => windowCall('toggle_maximize'),
  isMaximized: () => windowCall('is_maximized'),
  close: () => windowCall('close'),
  startDragging: () => windowCall('start_dragging'),
  setTheme: (value: 'light' | 'dark' | null) => windowCall('set_theme', { value }),
};

export const appInfo = {
  getVersion: () => invoke('plugin:app|version'),
};

export const DRAG_DROP_EVENT = 'shell:drag-drop';
