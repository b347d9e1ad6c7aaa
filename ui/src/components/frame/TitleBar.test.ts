import { fireEvent, render } from '@testing-library/svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { setUpStoreTests } from '../../testing/storeTests';
import TitleBar from './TitleBar.svelte';

const logged = setUpStoreTests({ analyticsEnabled: false });
const main = { label: 'main' };

function windowAnswers(maximized: boolean, fail = false) {
  bridge.invoke.mockImplementation(async (cmd) => {
    if (fail) throw 'no window';
    return cmd === 'plugin:window|is_maximized' ? maximized : null;
  });
}

describe('the title bar', () => {
  beforeEach(() => windowAnswers(false));

  it.each([
    ['a press dragged on the bar starts a move', { detail: 1 }, 'start_dragging'],
    ['a double press on the bar toggles maximised', { detail: 2 }, 'toggle_maximize'],
  ])('%s', async (_name, init, operation) => {
    const { container } = render(TitleBar);
    await fireEvent.mouseDown(container.querySelector('.titlebar-title')!, init);
    await fireEvent.mouseMove(document, { clientX: 20, clientY: 0, buttons: 1 });
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith(`plugin:window|${operation}`, main);
  });

  it.each([
    [false, 'maximize'],
    [true, 'unmaximize'],
  ])('Maximize on a window whose maximised state is %s asks for %s', async (state, operation) => {
    windowAnswers(state);
    const { getByTitle } = render(TitleBar);
    await fireEvent.click(getByTitle('Maximize'));
    await vi.waitFor(() =>
      expect(bridge.invokedCommands()).toEqual([
        'plugin:window|is_maximized',
        `plugin:window|${operation}`,
      ]),
    );
  });

  it.each([
    ['Minimize', 'minimize'],
    ['Close', 'close'],
  ])('%s asks for %s and logs its failure', async (title, operation) => {
    windowAnswers(false, true);
    const { getByTitle } = render(TitleBar);
    await fireEvent.click(getByTitle(title));
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith(`plugin:window|${operation}`, main);
    await vi.waitFor(() =>
      expect(logged.error).toHaveBeenCalledWith('[Window] Request failed:', 'no window'),
    );
  });

  it('a right press on the bar and a press on a button start no move', async () => {
    const { container, getByTitle } = render(TitleBar);
    await fireEvent.mouseDown(container.querySelector('.titlebar')!, { button: 2 });
    for (const title of ['Minimize', 'Maximize', 'Close']) {
      await fireEvent.mouseDown(getByTitle(title));
    }
    expect(bridge.invoke).not.toHaveBeenCalled();
  });
});
