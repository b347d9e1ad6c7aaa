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

/** A press at (100, 100) and the pointer's moves after it, as [dx, dy, buttons held]. */
async function press(target: Element, moves: [number, number, number][] = [[10, 0, 1]]) {
  await fireEvent.mouseDown(target, { button: 0, clientX: 100, clientY: 100 });
  for (const [dx, dy, buttons] of moves) {
    if (buttons === 0) await fireEvent.mouseUp(document, { button: 0 });
    await fireEvent.mouseMove(document, { clientX: 100 + dx, clientY: 100 + dy, buttons });
  }
}

describe('window dragging from the page', () => {
  it.each(['#text', 'main'])('a primary press dragged on %s moves the window', async (sel) => {
    const { container } = layout();
    await press(container.querySelector(sel)!);
    expect(drags()).toBe(1);
  });

  it.each<[string, [number, number, number][], number]>([
    [
      'a tap: released before any move',
      [
        [0, 0, 0],
        [30, 40, 0],
      ],
      0,
    ],
    [
      'a press that trembles by 2 px',
      [
        [2, 0, 1],
        [0, 2, 1],
      ],
      0,
    ],
    [
      'released after 2 px, then the pointer goes on',
      [
        [2, 0, 1],
        [20, 20, 0],
      ],
      0,
    ],
    ['a drag of 3 by 3 px', [[3, 3, 1]], 1],
    [
      'a long drag asks once',
      [
        [6, 0, 1],
        [20, 0, 1],
        [40, 0, 1],
      ],
      1,
    ],
  ])('%s: %i move(s)', async (_name, moves, expected) => {
    const { container } = layout();
    await press(container.querySelector('#text')!, moves);
    expect(drags()).toBe(expected);
  });

  it.each([1, 2])(
    'a press of button %i does not, so a right-click only opens menus',
    async (button) => {
      const { container } = layout();
      await fireEvent.mouseDown(container.querySelector('#text')!, { button });
      await fireEvent.mouseMove(document, { clientX: 50, clientY: 50, buttons: 1 << button });
      expect(drags()).toBe(0);
    },
  );

  it.each(['#button', '#in-link', '#input', '#textarea', '#select', '#label', '#in-role'])(
    'a press inside %s does not',
    async (sel) => {
      const { container } = layout();
      await press(container.querySelector(sel)!);
      expect(drags()).toBe(0);
    },
  );

  it('leaves a press on the title bar to the bar, which starts one move', async () => {
    const { container } = layout();
    await press(container.querySelector('.titlebar-spacer')!);
    expect(drags()).toBe(1);
  });

  it('stops listening when the layout goes', async () => {
    const { unmount } = layout();
    unmount();
    await press(document.body);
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
