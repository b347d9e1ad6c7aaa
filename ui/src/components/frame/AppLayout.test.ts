import { fireEvent, render } from '@testing-library/svelte';
import { createRawSnippet } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { setUpStoreTests } from '../../testing/storeTests';
import AppLayout from './AppLayout.svelte';

setUpStoreTests({ analyticsEnabled: false });

const content = createRawSnippet(() => ({
  render: () => `<div>
    <p id="text">plain text</p>
    <button id="button">b</button><a id="link" href="#x"><span id="in-link">l</span></a>
    <input id="input" /><textarea id="textarea"></textarea><select id="select"></select>
    <label id="label">l</label><div role="button" id="role"><span id="in-role">r</span></div>
  </div>`,
}));

function layout(props: Partial<{ showHomeButton: boolean; onReset: () => void }> = {}) {
  const callbacks = { onOpenSettings: vi.fn(), onOpenAbout: vi.fn(), ...props };
  return { ...render(AppLayout, { ...callbacks, children: content }), callbacks };
}

const drags = () =>
  bridge.invokedCommands().filter((cmd) => cmd === 'plugin:window|start_dragging').length;

describe('window dragging from the page', () => {
  it.each(['#text', 'main'])('a primary press on %s moves the window', async (sel) => {
    const { container } = layout();
    await fireEvent.mouseDown(container.querySelector(sel)!, { button: 0 });
    expect(drags()).toBe(1);
  });

  it.each([1, 2])(
    'a press of button %i does not, so a right-click only opens menus',
    async (button) => {
      const { container } = layout();
      await fireEvent.mouseDown(container.querySelector('#text')!, { button });
      expect(drags()).toBe(0);
    },
  );

  it.each(['#button', '#in-link', '#input', '#textarea', '#select', '#label', '#in-role'])(
    'a press inside %s does not',
    async (sel) => {
      const { container } = layout();
      await fireEvent.mouseDown(container.querySelector(sel)!);
      expect(drags()).toBe(0);
    },
  );

  it('leaves a press on the title bar to the bar, which starts one move', async () => {
    const { container } = layout();
    await fireEvent.mouseDown(container.querySelector('.titlebar-spacer')!, { detail: 1 });
    expect(drags()).toBe(1);
  });

  it('stops listening when the layout goes', async () => {
    const { unmount } = layout();
    unmount();
    await fireEvent.mouseDown(document.body);
    expect(drags()).toBe(0);
  });
});

describe('the round buttons', () => {
  it('call their callbacks; home shows only when asked for and given', async () => {
    const onReset = vi.fn();
    const { getByTitle, queryByTitle, callbacks, rerender } = layout({ onReset });
    expect(queryByTitle('Start over')).toBeNull();
    await rerender({ showHomeButton: true });
    await fireEvent.click(getByTitle('Start over'));
    await fireEvent.click(getByTitle('Settings'));
    await fireEvent.click(getByTitle('About'));
    expect(onReset).toHaveBeenCalledOnce();
    expect(callbacks.onOpenSettings).toHaveBeenCalledOnce();
    expect(callbacks.onOpenAbout).toHaveBeenCalledOnce();
    expect(drags()).toBe(0);
  });

  it('offers no home button without onReset', () => {
    const { queryByTitle } = layout({ showHomeButton: true });
    expect(queryByTitle('Start over')).toBeNull();
  });
});
