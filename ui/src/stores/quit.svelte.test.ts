import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import QuitConfirm from '../components/overlays/QuitConfirm.svelte';
import { QuitStore } from './quit.svelte';

setUpStoreTests({ analyticsEnabled: false });

const guards = () =>
  bridge.invoke.mock.calls
    .filter(([cmd]) => cmd === 'plugin:window|set_close_guard')
    .map(([, args]) => args!.guard);

let stop: (() => void) | null = null;
afterEach(() => {
  stop?.();
  stop = null;
});

describe('the question before quitting', () => {
  it('guards the window while work runs and asks when the user closes it', async () => {
    const store = new QuitStore();
    let busy = $state(false);
    stop = store.watch(() => busy);
    flushSync();
    busy = true;
    flushSync();
    expect(guards()).toEqual([false, true]);
    await Promise.resolve();
    bridge.emit('shell:close-requested', null);
    expect(store.asking).toBe(true);
    store.keep();
    expect(store.asking).toBe(false);
    busy = false;
    flushSync();
    expect(guards()).toEqual([false, true, false]);
  });

  it('quits by lifting the guard, then closing', async () => {
    const store = new QuitStore();
    store.asking = true;
    await store.quit();
    expect(store.asking).toBe(false);
    expect(bridge.invoke.mock.calls).toEqual([
      ['plugin:window|set_close_guard', { label: 'main', guard: false }],
      ['plugin:window|close', { label: 'main' }],
    ]);
  });

  it.each([
    ['Escape', 'keep'],
    ['the Keep button', 'keep'],
    ['the Quit button', 'quit'],
  ])('%s answers %s; the Keep button has the focus', (input, answer) => {
    const answers: string[] = [];
    const view = mount(QuitConfirm, {
      target: document.body,
      props: { onKeep: () => answers.push('keep'), onQuit: () => answers.push('quit') },
    });
    flushSync();
    const keep = document.querySelector<HTMLButtonElement>('.quit-keep')!;
    expect(document.activeElement).toBe(keep);
    expect(document.querySelector('[role="dialog"]')!.getAttribute('aria-label')).toBe(
      'Quit while compressing?',
    );
    if (input === 'Escape')
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    else if (input === 'the Keep button') keep.click();
    else document.querySelector<HTMLButtonElement>('.quit-confirm')!.click();
    expect(answers).toEqual([answer]);
    unmount(view);
  });
});
