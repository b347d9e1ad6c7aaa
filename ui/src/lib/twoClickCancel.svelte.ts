// A cancel that asks for a second click within five seconds, so one stray click stops no job.
// The single-file progress view and the bulk progress view both use it.

export const CONFIRM_WINDOW_MS = 5000;

export class TwoClickCancel {
  /** Between the first click and the second, or until the window closes. */
  confirming = $state(false);
  #timer: ReturnType<typeof setTimeout> | undefined;
  readonly #onCancel: () => void;

  constructor(onCancel: () => void) {
    this.#onCancel = onCancel;
  }

  click = (): void => {
    clearTimeout(this.#timer);
    if (!this.confirming) {
      this.confirming = true;
      this.#timer = setTimeout(() => (this.confirming = false), CONFIRM_WINDOW_MS);
      return;
    }
    this.confirming = false;
    this.#onCancel();
  };

  /** For the view's end: a window still open must not outlive it. */
  stop = (): void => clearTimeout(this.#timer);
}
