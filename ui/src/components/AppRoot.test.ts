import { mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import AppRoot from './AppRoot.svelte';

const logged = setUpStoreTests({ analyticsEnabled: false });
let app: ReturnType<typeof mount>;

beforeEach(() => {
  // No window request succeeds, and the settings cannot be read either.
  bridge.invoke.mockImplementation(async (cmd) => {
    throw cmd.startsWith('plugin:window|') ? 'no window' : 'no store';
  });
  app = mount(AppRoot, { target: document.body });
});

afterEach(() => unmount(app));

const press = (selector: string, init: MouseEventInit = {}, type = 'mousedown') =>
  document.querySelector(selector)!.dispatchEvent(new MouseEvent(type, { bubbles: true, ...init }));
const click = (label: string) => press(`[aria-label="${label}"]`, {}, 'click');

describe('the title bar', () => {
  it.each([
    ['a press on the bar', 'start_dragging', () => press('.titlebar', { detail: 1 })],
    ['a double press on the bar', 'toggle_maximize', () => press('.titlebar', { detail: 2 })],
    ['Minimize', 'minimize', () => click('Minimize')],
    ['Maximize', 'toggle_maximize', () => click('Maximize')],
    ['Close', 'close', () => click('Close')],
  ])('%s asks for %s and logs its failure', async (_name, operation, act) => {
    bridge.invoke.mockClear();
    act();
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith(`plugin:window|${operation}`, {
      label: 'main',
    });
    await vi.waitFor(() =>
      expect(logged.error).toHaveBeenCalledWith('[Window] Request failed:', 'no window'),
    );
  });

  it('a right press on the bar and a press on a button start no drag', () => {
    bridge.invoke.mockClear();
    press('.titlebar', { button: 2 });
    press('[aria-label="Close"]');
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});
