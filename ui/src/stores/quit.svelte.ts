// The question before the window closes while a compression runs: closing would stop it and
// delete its unfinished file. The window is guarded while the work runs, so the shell hands
// the close request (the page's own close button or the window manager's) to the page.
import { appWindow, CLOSE_REQUESTED_EVENT, listen } from '../lib/bridge';

export class QuitStore {
  asking = $state(false);

  /** Guards the window whenever `busy` holds and asks on a close; answers the function that stops. */
  watch(busy: () => boolean): () => void {
    let unlisten: (() => void) | null = null;
    let stopped = false;
    listen(CLOSE_REQUESTED_EVENT, () => (this.asking = true))
      .then((stop) => (stopped ? stop() : (unlisten = stop)))
      .catch((error) => console.error('[Quit] Failed to listen:', error));
    const stopGuard = $effect.root(() => {
      $effect(() => {
        const guard = busy();
        appWindow
          .setCloseGuard(guard)
          .catch((error) => console.error('[Quit] Failed to guard the window:', error));
      });
    });
    return () => {
      stopped = true;
      unlisten?.();
      stopGuard();
    };
  }

  keep = (): void => {
    this.asking = false;
  };

  /** Closes the window after all; the program's end stops the work and removes its files. */
  quit = async (): Promise<void> => {
    this.asking = false;
    try {
      await appWindow.setCloseGuard(false);
      await appWindow.close();
    } catch (error) {
      console.error('[Quit] Failed to close the window:', error);
    }
  };
}

export const quitStore = new QuitStore();
