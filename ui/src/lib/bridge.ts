// The page's one door to the native side: the shell's global bridge object. Every store goes
// through this module, so tests can replace it at this seam. Every path that passes through
// it, either way, is remembered, so that no report or event ever carries one.
import { handledPaths } from './reportPaths';

export type UnlistenFn = () => void;

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

/** What the page uses of the object the shell's bridge script installs in every page. */
export interface NativeBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent<unknown>) => void): Promise<UnlistenFn>;
  label: string;
}

function nativeBridge(): NativeBridge {
  const bridge = (window as unknown as { __QUORVANE__?: NativeBridge }).__QUORVANE__;
  if (!bridge) throw new Error('The native bridge is not available in this page');
  return bridge;
}

// Answers that are a file's content, not paths.
const CONTENT_ANSWERS = new Set(['plugin:fs|read_file']);

/** Native calls made and not yet answered. */
let callsPending = 0;

/**
 * How many native calls the page is waiting for: end-to-end tests wait for none before they
 * look for something that an answer would have brought about.
 */
export function nativeCallsPending(): number {
  return callsPending;
}

/** Calls a native command or shell service; rejects with the native error text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    handledPaths.rememberIn(args);
    const call = Promise.resolve(nativeBridge().invoke(cmd, args) as Promise<T>);
    callsPending += 1;
    // Counted on a branch of its own, so the caller's promise and its timing stay as they are.
    const answered = () => {
      callsPending -= 1;
    };
    call.then(answered, answered);
    if (CONTENT_ANSWERS.has(cmd)) return call;
    return call.then((value) => {
      handledPaths.rememberIn(value);
      return value;
    });
  } catch (error) {
    return Promise.reject(String(error));
  }
}

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  try {
    return nativeBridge().listen(event, (e) => {
      handledPaths.rememberIn(e.payload);
      handler(e.payload as T);
    });
  } catch (error) {
    return Promise.reject(String(error));
  }
}

/** The label of the window this page is shown in ("main" or "splashscreen"). */
export function currentWindowLabel(): string {
  try {
    return nativeBridge().label;
  } catch {
    return 'main';
  }
}

// --- Shell services -------------------------------------------------------------------

export const store = {
  load: (path: string, options: { autoSave: number }) =>
    invoke<number>('plugin:store|load', { path, options }),
  get: <T>(rid: number, key: string) =>
    invoke<[T | null, boolean]>('plugin:store|get', { rid, key }),
  set: (rid: number, key: string, value: unknown) =>
    invoke<null>('plugin:store|set', { rid, key, value }),
  delete: (rid: number, key: string) => invoke<boolean>('plugin:store|delete', { rid, key }),
  /** Writes the store's file now; rejects with why it cannot be written. */
  save: (rid: number) => invoke<null>('plugin:store|save', { rid }),
  /** Whether the file could not be read when the store opened it, and where it is kept. */
  unreadable: (rid: number) =>
    invoke<{ keptAs: string } | null>('plugin:store|unreadable', { rid }),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export const dialog = {
  /** The chosen path, a list of paths when several were allowed, or null when cancelled. */
  open: (options: OpenDialogOptions = {}) =>
    invoke<string | string[] | null>('plugin:dialog|open', { options }),
  save: (options: SaveDialogOptions = {}) =>
    invoke<string | null>('plugin:dialog|save', { options }),
};

export const opener = {
  openUrl: (url: string) => invoke<null>('plugin:opener|open_url', { url, with: null }),
  openPath: (path: string) => invoke<null>('plugin:opener|open_path', { path, with: null }),
};

export const fs = {
  exists: (path: string) => invoke<boolean>('plugin:fs|exists', { path }),
  /** The file's bytes; the shell sends them as Base64 text. */
  readFile: async (path: string): Promise<Uint8Array> => {
    const base64 = await invoke<string>('plugin:fs|read_file', { path });
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  },
};

export type WindowTheme = 'light' | 'dark' | null;

export const appWindow = {
  minimize: () => invoke<null>('plugin:window|minimize', { label: currentWindowLabel() }),
  maximize: () => invoke<null>('plugin:window|maximize', { label: currentWindowLabel() }),
  unmaximize: () => invoke<null>('plugin:window|unmaximize', { label: currentWindowLabel() }),
  toggleMaximize: () =>
    invoke<null>('plugin:window|toggle_maximize', { label: currentWindowLabel() }),
  isMaximized: () => invoke<boolean>('plugin:window|is_maximized', { label: currentWindowLabel() }),
  close: (label: string = currentWindowLabel()) => invoke<null>('plugin:window|close', { label }),
  startDragging: () =>
    invoke<null>('plugin:window|start_dragging', { label: currentWindowLabel() }),
  setTheme: (value: WindowTheme) =>
    invoke<null>('plugin:window|set_theme', { label: currentWindowLabel(), value }),
  /** While guarded, a close request reaches the page as CLOSE_REQUESTED_EVENT instead. */
  setCloseGuard: (guard: boolean) =>
    invoke<null>('plugin:window|set_close_guard', { label: currentWindowLabel(), guard }),
};

/** The user asked to close a guarded window (its close button or the window manager's). */
export const CLOSE_REQUESTED_EVENT = 'shell:close-requested';

export const appInfo = {
  getVersion: () => invoke<string>('plugin:app|version'),
};

export const analytics = {
  trackEvent: (name: string, props: Record<string, unknown> | null) =>
    invoke<null>('plugin:analytics|track_event', { name, props }),
};

/** The window's drag-and-drop, delivered by the shell as "shell:drag-drop" events. */
export type DragDropPayload =
  | { type: 'enter'; paths: string[]; position: { x: number; y: number } }
  | { type: 'over'; position: { x: number; y: number } }
  | { type: 'drop'; paths: string[]; position: { x: number; y: number } }
  | { type: 'leave' };

export const DRAG_DROP_EVENT = 'shell:drag-drop';
