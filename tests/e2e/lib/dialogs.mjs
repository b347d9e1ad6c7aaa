// Answers the system's file dialogs as a user would: through X11, with the drop source's
// pointer.
import { execFileSync } from 'node:child_process';

import { topLevelWindows, windowCentre } from './x11.mjs';

/** The size of the display `startDisplay` makes: a dialog may reach past its edges. */
const SCREEN = { width: 1280, height: 800 };

/** Clicks the dialog's default button (bottom right) until the dialog `title` closes. */
export async function confirmDialog(program, source, title) {
  for (let attempt = 1; ; attempt++) {
    const dialog = await program.waitFor(
      () => topLevelWindows(program.display, title).find((w) => w.viewable),
      { what: `the dialog "${title}"` },
    );
    const right = Math.min(dialog.x + dialog.width, SCREEN.width);
    const bottom = Math.min(dialog.y + dialog.height, SCREEN.height);
    execFileSync(source, ['click', String(right - 45), String(bottom - 13)], {
      env: { ...process.env, DISPLAY: program.display },
      timeout: 30_000,
    });
    try {
      await program.waitFor(() => windowCentre(program.display, title) === null, {
        timeout: 15_000,
        what: `the dialog "${title}" to close`,
      });
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}
