// Short messages at the top right of the page, newest first.
export type ToastType = 'success' | 'error' | 'warning' | 'info';

export interface Toast {
  id: string;
  type: ToastType;
  message: string;
  dismissible: boolean;
  /** Milliseconds until the toast removes itself; 0 keeps it until it is closed. */
  autoDismiss: number;
}

export interface ToastOptions {
  type?: ToastType;
  dismissible?: boolean;
  autoDismiss?: number;
}

// Page-wide, so an id is never reused while the page lives, whichever store made it.
let toastCounter = 0;

// How long a notice takes to read: a moment to notice it, then about 17 characters a second,
// for names read slower than words; never less than a warning's usual 5 s, never more than
// the 20 s after which it has stood long enough.
const NOTICE_MS = 2000;
const CHARACTER_MS = 60;
const SHORTEST_MS = 5000;
const LONGEST_MS = 20_000;

/** How long a toast stays so that `message` can be read: longer for a longer message. */
export function readingTime(message: string): number {
  const characters = [...message].length;
  return Math.min(LONGEST_MS, Math.max(SHORTEST_MS, NOTICE_MS + CHARACTER_MS * characters));
}

export class ToastStore {
  toasts = $state.raw<Toast[]>([]);
  /** Controls the toasts make way for, such as the button a notice is about. */
  keptClear = $state.raw<readonly HTMLElement[]>([]);
  #timers = new Map<string, ReturnType<typeof setTimeout>>();

  /** Keeps the toasts off `element` until the function answered is called. */
  keepClear(element: HTMLElement): () => void {
    this.keptClear = [...this.keptClear, element];
    return () => {
      this.keptClear = this.keptClear.filter((kept) => kept !== element);
    };
  }

  show(message: string, options: ToastOptions = {}): string {
    const toast: Toast = {
      id: `toast-${++toastCounter}`,
      type: options.type ?? 'info',
      message,
      dismissible: options.dismissible ?? true,
      autoDismiss: options.autoDismiss ?? 5000,
    };
    this.toasts = [toast, ...this.toasts];
    if (toast.autoDismiss > 0) {
      this.#timers.set(
        toast.id,
        setTimeout(() => this.dismiss(toast.id), toast.autoDismiss),
      );
    }
    return toast.id;
  }

  /** As `show`, unless a toast of the same type and message is on screen: then that one's id. */
  once(message: string, options: ToastOptions = {}): string {
    const type = options.type ?? 'info';
    const shown = this.toasts.find((toast) => toast.type === type && toast.message === message);
    return shown ? shown.id : this.show(message, options);
  }

  success(message: string, milliseconds = 4000): string {
    return this.show(message, { type: 'success', autoDismiss: milliseconds });
  }

  error(message: string, milliseconds = 0): string {
    return this.show(message, { type: 'error', autoDismiss: milliseconds });
  }

  warning(message: string, milliseconds = 5000): string {
    return this.show(message, { type: 'warning', autoDismiss: milliseconds });
  }

  info(message: string, milliseconds = 5000): string {
    return this.show(message, { type: 'info', autoDismiss: milliseconds });
  }

  dismiss(id: string): void {
    const timer = this.#timers.get(id);
    if (timer !== undefined) {
      clearTimeout(timer);
      this.#timers.delete(id);
    }
    if (this.toasts.some((toast) => toast.id === id)) {
      this.toasts = this.toasts.filter((toast) => toast.id !== id);
    }
  }

  clear(): void {
    for (const timer of this.#timers.values()) clearTimeout(timer);
    this.#timers.clear();
    this.toasts = [];
  }
}

export const toastStore = new ToastStore();

/** An action for a control the toasts must never cover. */
export function clearOfToasts(element: HTMLElement): { destroy: () => void } {
  return { destroy: toastStore.keepClear(element) };
}
