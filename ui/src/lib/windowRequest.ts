// Window operations are fire-and-forget from the frame's point of view.
import { appWindow } from './bridge';

/** Runs a window request nobody waits for; a failure is logged rather than left unhandled. */
export function windowRequest(request: () => Promise<unknown>): void {
  request().catch((error) => console.error('[Window] Request failed:', error));
}

/** A primary press starts a move, a double press toggles maximised. */
export function dragFromPress(event: MouseEvent): void {
  if (event.button !== 0) return;
  if (event.detail === 2) windowRequest(appWindow.toggleMaximize);
  else windowRequest(appWindow.startDragging);
}

/** Maximise asks first, so the bar works whatever else changed the window's state. */
export async function toggleMaximized(): Promise<void> {
  if (await appWindow.isMaximized()) await appWindow.unmaximize();
  else await appWindow.maximize();
}
