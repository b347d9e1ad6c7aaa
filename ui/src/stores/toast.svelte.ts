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

export class ToastStore {
  toasts = $state.raw<Toast[]>([]);
  #timers = new Map<string, ReturnType<typeof setTimeout>>();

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
