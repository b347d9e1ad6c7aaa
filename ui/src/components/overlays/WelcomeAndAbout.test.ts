import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../../testing/fakeBridge';
import { deferred, setUpStoreTests } from '../../testing/storeTests';
import AboutScreen from './AboutScreen.svelte';
import WelcomeScreen from './WelcomeScreen.svelte';

setUpStoreTests({ analyticsEnabled: false });
let component: ReturnType<typeof mount> | null = null;
afterEach(() => {
  if (component) unmount(component);
  component = null;
});

function show<P extends Record<string, unknown>>(what: Component<P>, props: P) {
  const shown = mount(what, { target: document.body, props });
  // Runs onMount, which adds the key listeners.
  flushSync();
  return shown;
}

const key = (name: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key: name }));
const opened = () =>
  bridge.invoke.mock.calls
    .filter(([cmd]) => cmd === 'plugin:opener|open_url')
    .map(([, a]) => a!.url);

describe('WelcomeScreen', () => {
  it('Enter anywhere completes with the switches as they stand; Escape does nothing', () => {
    const onComplete = vi.fn();
    component = show(WelcomeScreen, { onComplete });
    document.querySelectorAll<HTMLButtonElement>('[role="switch"]')[1].click();
    key('Escape');
    expect(onComplete).not.toHaveBeenCalled();
    key('Enter');
    expect(onComplete).toHaveBeenCalledExactlyOnceWith(true, false);
    // Held down, the key repeats; the answer was its first press.
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', repeat: true }));
    expect(onComplete).toHaveBeenCalledOnce();
  });

  it.each([
    [1, 'plugin:window|start_dragging'],
    [2, 'plugin:window|toggle_maximize'],
  ])('a press with detail %i on the backdrop, dragged, asks for %s, once', (detail, request) => {
    component = show(WelcomeScreen, { onComplete: () => {} });
    const onDocument = vi.fn();
    document.addEventListener('mousedown', onDocument);
    const backdrop = document.querySelector('[data-testid="welcome-screen"]')!;
    backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, detail }));
    document
      .querySelector('[role="dialog"] p')!
      .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, detail }));
    document.dispatchEvent(new MouseEvent('mousemove', { clientX: 30, buttons: 1 }));
    document.removeEventListener('mousedown', onDocument);
    expect(bridge.invokedCommands()).toEqual([request]);
    // Only the press on the card's text reaches the page's drag listener.
    expect(onDocument).toHaveBeenCalledOnce();
  });

  it('the terms link opens the legal page and leaves the overlay', () => {
    const onComplete = vi.fn();
    component = show(WelcomeScreen, { onComplete });
    document.querySelector('a')!.click();
    expect(opened()).toEqual([
      'https://quorvane.tindrel.com/legal/?utm_source=quorvane&utm_medium=app&utm_campaign=welcome',
    ]);
    expect(onComplete).not.toHaveBeenCalled();
    unmount(component);
    component = null;
    key('Enter');
    expect(onComplete).not.toHaveBeenCalled();
  });
});

describe('AboutScreen', () => {
  const versionLine = () => document.querySelector('[data-testid="about-version"]')!.textContent;

  it('fills the version and the architecture as each answer arrives', async () => {
    const version = deferred<unknown>();
    const arch = deferred<unknown>();
    bridge.invoke.mockImplementation((cmd) =>
      cmd === 'plugin:app|version'
        ? version.promise
        : cmd === 'get_arch'
          ? arch.promise
          : Promise.resolve(null),
    );
    component = show(AboutScreen, { onClose: () => {} });
    expect(versionLine()).toBe('Version ');
    arch.resolve('x86_64');
    await vi.waitFor(() => expect(versionLine()).toBe('Version  (x86_64)'));
    version.resolve('1.2.1');
    await vi.waitFor(() => expect(versionLine()).toBe('Version 1.2.1 (x86_64)'));
  });

  it('a failed answer leaves its text empty', async () => {
    bridge.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'get_arch') throw 'no arch';
      return cmd === 'plugin:app|version' ? '1.2.1' : null;
    });
    component = show(AboutScreen, { onClose: () => {} });
    await vi.waitFor(() => expect(versionLine()).toBe('Version 1.2.1'));
  });

  it('every tenth click on the developer opens the developer page', () => {
    component = show(AboutScreen, { onClose: () => {} });
    const name = document.querySelector<HTMLButtonElement>('[data-testid="developer-name"]')!;
    const developer =
      'https://tindrel.com/team/?utm_source=quorvane&utm_medium=app&utm_campaign=easter-egg';
    for (let i = 0; i < 9; i++) name.click();
    expect(opened()).toEqual([]);
    name.click();
    expect(opened()).toEqual([developer]);
    for (let i = 0; i < 10; i++) name.click();
    expect(opened()).toEqual([developer, developer]);
  });

  it('the site, maker and legal links carry the about campaign', () => {
    component = show(AboutScreen, { onClose: () => {} });
    const site = document.querySelector<HTMLAnchorElement>('a[href*="quorvane.tindrel.com"]')!;
    expect(site.textContent).toBe('quorvane.tindrel.com');
    site.click();
    document.querySelector<HTMLAnchorElement>('a[href^="https://tindrel.com"]')!.click();
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Legal')!.click();
    const query = 'utm_source=quorvane&utm_medium=app&utm_campaign=about';
    expect(opened()).toEqual([
      `https://quorvane.tindrel.com/?${query}`,
      `https://tindrel.com/?${query}`,
      `https://quorvane.tindrel.com/legal/?${query}`,
    ]);
  });

  it('Escape closes', () => {
    const onClose = vi.fn();
    component = show(AboutScreen, { onClose });
    key('Escape');
    flushSync();
    expect(onClose).toHaveBeenCalledOnce();
  });
});
