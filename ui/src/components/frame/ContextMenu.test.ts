import { fireEvent, render } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { setUpStoreTests } from '../../testing/storeTests';
import { UP_TO_DATE } from '../../testing/updateInfo';
import ContextMenu from './ContextMenu.svelte';
import { menuPosition } from './menuPosition';

setUpStoreTests({ analyticsEnabled: false });

function menu(isBusy = false) {
  const callbacks = {
    onOpenSettings: vi.fn(),
    onOpenAbout: vi.fn(),
    onFileSelected: vi.fn(),
    onBulkFiles: vi.fn(),
  };
  return { ...render(ContextMenu, { ...callbacks, isBusy }), callbacks };
}

const isOpen = () => document.querySelector('[role="menu"]') !== null;
const entry = (text: string) =>
  [...document.querySelectorAll<HTMLElement>('[role="menuitem"]')].find((el) =>
    el.textContent!.includes(text),
  )!;

/** A right-click on `target`; answers whether the page kept the web view's own menu. */
async function rightClick(target: Element = document.body, init: MouseEventInit = {}) {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  await tick();
  return !event.defaultPrevented;
}

/** Lets the zero-delay timer arm the closing listeners. */
const armed = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('where the menu opens', () => {
  it.each([
    [100, 50, 900, 710, 100, 50],
    [900, 710, 900, 710, 692, 522],
    [800, 100, 900, 710, 692, 100],
    [10, 600, 900, 710, 10, 522],
  ])('at (%i, %i) in %i x %i: (%i, %i)', (x, y, w, h, left, top) => {
    expect(menuPosition(x, y, w, h)).toEqual({ left, top });
    // A menu within the 200 x 180 box changes nothing.
    expect(menuPosition(x, y, w, h, { width: 200, height: 184 })).toEqual({ left, top });
  });

  it('keeps a menu widened or lengthened by its texts whole inside the window', () => {
    expect(menuPosition(900, 710, 900, 710, { width: 262, height: 198 })).toEqual({
      left: 638,
      top: 512,
    });
    expect(menuPosition(5, 5, 150, 100, { width: 262, height: 198 })).toEqual({ left: 0, top: 0 });
  });

  it('places itself at that point in the window', async () => {
    menu();
    await rightClick(document.body, { clientX: window.innerWidth, clientY: window.innerHeight });
    const box = document.querySelector<HTMLElement>('[role="menu"]')!;
    expect(box.style.left).toBe(`${window.innerWidth - 208}px`);
    expect(box.style.top).toBe(`${window.innerHeight - 188}px`);
  });
});

describe('opening and closing', () => {
  const field = (html: string) => {
    document.body.insertAdjacentHTML('beforeend', html);
    return document.body.lastElementChild!;
  };
  afterEach(() => document.querySelectorAll('.field').forEach((el) => el.remove()));

  it.each([
    ['a number field', () => field('<input class="field" type="number" />'), {}],
    ['a text area', () => field('<div class="field"><textarea></textarea></div>'), {}],
    ['a select', () => field('<select class="field"><option>a</option></select>'), {}],
    ['Ctrl held', () => document.body, { ctrlKey: true }],
    ['Meta held', () => document.body, { metaKey: true }],
  ])('leaves the web view its own menu in %s', async (_name, target, init) => {
    menu();
    const el = target();
    expect(await rightClick(el.querySelector('textarea') ?? el, init)).toBe(true);
    expect(isOpen()).toBe(false);
  });

  it('stays open through its own opening event, then closes on Escape', async () => {
    menu();
    expect(await rightClick()).toBe(false);
    expect(isOpen()).toBe(true);
    await fireEvent.keyDown(window, { key: 'Escape' });
    expect(isOpen()).toBe(true);
    await armed();
    await fireEvent.keyDown(window, { key: 'Enter' });
    expect(isOpen()).toBe(true);
    await fireEvent.keyDown(window, { key: 'Escape' });
    expect(isOpen()).toBe(false);
  });

  it.each([
    ['a click', () => fireEvent.click(document.body)],
    ['a right-click elsewhere', () => rightClick()],
  ])('closes on %s', async (_name, act) => {
    menu();
    await rightClick();
    await armed();
    await act();
    await tick();
    expect(isOpen()).toBe(false);
  });

  it('drops its closing listeners once closed, so a new right-click opens it again', async () => {
    menu();
    await rightClick();
    await armed();
    await fireEvent.keyDown(window, { key: 'Escape' });
    expect(isOpen()).toBe(false);
    await rightClick();
    expect(isOpen()).toBe(true);
  });
});

describe('the entries', () => {
  async function pick(text: string, answer: unknown, isBusy = false) {
    bridge.invoke.mockResolvedValue(answer);
    const result = menu(isBusy);
    await rightClick();
    await fireEvent.click(entry(text));
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalled());
    await tick();
    return result.callbacks;
  }

  it('"Open File…" asks for one video and loads it as a single file', async () => {
    const callbacks = await pick('Open File…', '/v/a.mp4');
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:dialog|open', {
      options: {
        title: 'Select a video file',
        multiple: false,
        filters: [{ name: 'Video Files', extensions: ['mp4', 'mov', 'avi', 'mkv', 'webm', 'gif'] }],
      },
    });
    await vi.waitFor(() => expect(callbacks.onFileSelected).toHaveBeenCalledWith('/v/a.mp4'));
    expect(isOpen()).toBe(false);
  });

  it('"Open Files…" with one file chosen still goes to bulk mode', async () => {
    const callbacks = await pick('Open Files…', ['/v/a.mp4']);
    expect(bridge.invoke.mock.calls[0][1]).toMatchObject({
      options: { title: 'Select video files', multiple: true },
    });
    await vi.waitFor(() => expect(callbacks.onBulkFiles).toHaveBeenCalledWith(['/v/a.mp4']));
    expect(callbacks.onFileSelected).not.toHaveBeenCalled();
  });

  it.each([
    ['Open File…', null],
    ['Open Files…', null],
    ['Open Files…', []],
  ])('"%s" answered with %j does nothing', async (text, answer) => {
    const callbacks = await pick(text, answer);
    await tick();
    expect(callbacks.onFileSelected).not.toHaveBeenCalled();
    expect(callbacks.onBulkFiles).not.toHaveBeenCalled();
  });

  it('"Check for updates now" makes a forced check', async () => {
    await pick('Check for updates now', UP_TO_DATE);
    await vi.waitFor(() =>
      expect(bridge.invoke.mock.calls.map(([cmd]) => cmd)).toContain('check_for_updates'),
    );
  });

  it('"Visit Quorvane" opens the site with the campaign query', async () => {
    await pick('Visit Quorvane', null);
    const [cmd, args] = bridge.invoke.mock.calls[0];
    expect(cmd).toBe('plugin:opener|open_url');
    // The one source of the site's address: never a relative one.
    expect((args as { url: string }).url).toBe(
      'https://quorvane.tindrel.com/?utm_source=quorvane&utm_medium=app&utm_campaign=context-menu',
    );
  });

  it('Settings and About close the menu and call their callbacks', async () => {
    const { callbacks } = menu();
    await rightClick();
    await fireEvent.click(entry('Settings'));
    expect(isOpen()).toBe(false);
    await rightClick();
    await fireEvent.click(entry('About'));
    expect(callbacks.onOpenSettings).toHaveBeenCalledOnce();
    expect(callbacks.onOpenAbout).toHaveBeenCalledOnce();
  });

  it('while busy, only the two open entries are faded and disabled for every input', async () => {
    menu(true);
    await rightClick();
    const faded = document.querySelector('.opacity-30')!;
    expect(faded.className).toContain('pointer-events-none');
    expect(
      [...faded.querySelectorAll('[role="menuitem"]')].map((el) => el.textContent!.trim()),
    ).toEqual(['Open File…', 'Open Files…']);
    expect(entry('Settings').closest('.opacity-30')).toBeNull();
    for (const text of ['Open File…', 'Open Files…']) {
      expect((entry(text) as HTMLButtonElement).disabled, text).toBe(true);
      entry(text).click();
    }
    await tick();
    expect(bridge.invokedCommands()).not.toContain('plugin:dialog|open');
  });

  it.each([
    [
      false,
      ['Home', 'ArrowDown', 'End', 'ArrowDown'],
      ['Open File…', 'Open Files…', 'Visit Quorvane', 'Open File…'],
    ],
    [
      true,
      ['ArrowDown', 'ArrowUp', 'ArrowUp', 'End', 'Home', 'Shift+Tab', 'Tab', 'Tab'],
      [
        'Settings',
        'Visit Quorvane',
        'About',
        'Visit Quorvane',
        'Settings',
        'Visit Quorvane',
        'Settings',
        'Check for updates now',
      ],
    ],
  ])('busy %s: the keys %j reach only the usable entries', async (busy, keys, visited) => {
    menu(busy);
    await rightClick();
    await tick();
    expect(document.activeElement).toBe(document.querySelector('[role="menu"]'));
    const seen = [];
    for (const pressed of keys) {
      const shiftKey = pressed.startsWith('Shift+');
      const key = pressed.replace('Shift+', '');
      await fireEvent.keyDown(document.activeElement!, { key, shiftKey });
      seen.push(document.activeElement!.textContent!.trim());
    }
    expect(seen).toEqual(visited);
  });
});
