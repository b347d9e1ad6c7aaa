// Window operations are fire-and-forget from the frame's point of view.
import { appWindow } from './bridge';

/** Runs a window request nobody waits for; a failure is logged rather than left unhandled. */
export function windowRequest(request: () => Promise<unknown>): void {
  request().catch((error) => console.error('[Window] Request failed:', error));
}

/** How far the pointer travels with the button held before the window moves. */
const DRAG_START_PX = 4;

/**
 * Moves the window from a primary press once the pointer has travelled a few pixels with the
 * button still held. A tap, or a click whose release comes first, moves nothing: a move begun
 * for a press already released would follow the pointer with no button held.
 */
export function dragAfterMove(press: MouseEvent): void {
  if (press.button !== 0) return;
  const stop = () => {
    document.removeEventListener('mousemove', onMove, true);
    document.removeEventListener('mouseup', stop, true);
    window.removeEventListener('blur', stop);
  };
  const onMove = (move: MouseEvent) => {
    if ((move.buttons & 1) === 0) return stop();
    const travelled = Math.hypot(move.clientX - press.clientX, move.clientY - press.clientY);
    if (travelled < DRAG_START_PX) return;
    stop();
    // The few pixels before the move may have begun a selection of the text under the press.
    window.getSelection()?.removeAllRanges();
    windowRequest(appWindow.startDragging);
  };
  document.addEventListener('mousemove', onMove, true);
  document.addEventListener('mouseup', stop, true);
  window.addEventListener('blur', stop);
}

/** A primary press moves the window once dragged, a double press toggles maximised. */
export function dragFromPress(event: MouseEvent): void {
  if (event.button !== 0) return;
  if (event.detail === 2) windowRequest(appWindow.toggleMaximize);
  else dragAfterMove(event);
}

/** Maximise asks first, so the bar works whatever else changed the window's state. */
export async function toggleMaximized(): Promise<void> {
  if (await appWindow.isMaximized()) await appWindow.unmaximize();
  else await appWindow.maximize();
}
