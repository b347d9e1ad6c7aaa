// The splash page as the end-to-end tests read it.
import { setTimeout as sleep } from 'node:timers/promises';

/** A script answering what the splash page shows right now. */
export const SPLASH_STATE = `
  const el = (id) => document.getElementById(id);
  const shown = (id) => !el(id).classList.contains('hidden');
  const steps = {};
  for (const id of ['init', 'check', 'download', 'extract', 'verify'])
    steps[id] = el('step-' + id).className;
  return {
    loader: shown('loading-indicator'),
    checklist: shown('checklist'),
    progress: el('progress-wrap').classList.contains('visible'),
    error: el('error-wrap').classList.contains('visible'),
    message: el('error-msg').textContent,
    bar: el('progress-bar').style.width,
    detail: el('progress-detail').textContent,
    steps,
  };`;

/**
 * Samples the splash page that scripts run in until its window closes or it shows its error;
 * answers the states seen. `onState(state, seen)` runs after each sample; `timeout` bounds
 * a splash that never gets there.
 */
export async function sampleSplash(program, onState, { timeout = 180_000 } = {}) {
  const seen = [];
  const deadline = Date.now() + timeout;
  for (;;) {
    if (Date.now() > deadline)
      throw new Error(
        `timed out waiting for the splash window to close or show its error: ${JSON.stringify(seen.at(-1))}`,
      );
    const state = await program.run(SPLASH_STATE).catch(() => null);
    if (!state) return seen;
    seen.push(state);
    await onState?.(state, seen);
    if (state.error) return seen;
    await sleep(40); // the sampling period of a bounded wait
  }
}
