// Drops files on the main window as a user would: through X11, from the drop source.
import { execFileSync } from 'node:child_process';

import { boxOf } from './input.mjs';
import { windowCentre } from './x11.mjs';

/**
 * Drops `files` on the drop zone of the running program's main window and waits for the
 * workspace. `timeout` bounds each wait; a busy machine may need all of it.
 */
export async function dropIntoWorkspace(program, source, files, { timeout } = {}) {
  const waitFor = (probe, what) => program.waitFor(probe, { timeout, what });
  const [x, y] = await waitFor(
    () => windowCentre(program.display, 'Quorvane', 900),
    'the main window',
  );
  await waitFor(
    () => boxOf(program.session, '[aria-label="Drop your videos here"], main button'),
    'the drop zone',
  );
  execFileSync(source, ['drop', String(x), String(y), ...files], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    timeout: 30_000,
  });
  await waitFor(() => boxOf(program.session, '[data-testid="workspace"]'), 'the workspace');
}
