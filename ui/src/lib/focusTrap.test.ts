import { afterEach, describe, expect, it } from 'vitest';
import { focusables, nextFocus, trapFocus } from './focusTrap';

describe('nextFocus', () => {
  const entries = ['a', 'b', 'c'];
  it.each([
    ['a', false, 'b'],
    ['c', false, 'a'],
    ['a', true, 'c'],
    ['b', true, 'a'],
    // From outside the dialog, Tab enters at the first entry and Shift+Tab at the last.
    [null, false, 'a'],
    [null, true, 'c'],
    ['elsewhere', false, 'a'],
  ])('from %s (backwards %s) goes to %s', (current, backwards, next) => {
    expect(nextFocus(entries, current, backwards)).toBe(next);
  });

  it('has nowhere to go in an empty dialog', () => {
    expect(nextFocus([], null, false)).toBeUndefined();
  });
});

describe('trapFocus', () => {
  afterEach(() => document.body.replaceChildren());

  function setUp() {
    document.body.innerHTML = `
      <button id="opener">open</button>
      <div id="card" tabindex="-1">
        <button id="first">one</button>
        <button disabled>off</button>
        <div hidden><button>hidden</button></div>
        <input id="field" />
        <button id="last">two</button>
      </div>
      <button id="behind">behind</button>`;
    const byId = (id: string) => document.getElementById(id)!;
    byId('opener').focus();
    return byId;
  }

  const tab = (shiftKey = false) =>
    document.activeElement!.dispatchEvent(
      new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true }),
    );

  it('takes the focus, keeps Tab inside both ways, and gives it back on closing', () => {
    const byId = setUp();
    const trap = trapFocus(byId('card'));
    expect(focusables(byId('card')).map((el) => el.id)).toEqual(['first', 'field', 'last']);
    expect(document.activeElement).toBe(byId('first'));
    const visited = [1, 2, 3].map(() => (tab(), document.activeElement!.id));
    expect(visited).toEqual(['field', 'last', 'first']);
    tab(true);
    expect(document.activeElement).toBe(byId('last'));
    // Focus that got out (a click behind the backdrop) comes back in on the next Tab.
    byId('behind').focus();
    tab();
    expect(document.activeElement).toBe(byId('first'));
    trap.destroy();
    expect(document.activeElement).toBe(byId('opener'));
  });

  it('answers Tab only in the dialog on top, and leaves a Tab a menu took alone', () => {
    const byId = setUp();
    const below = trapFocus(byId('card'));
    const top = document.createElement('div');
    top.innerHTML = '<button id="top-a">a</button><button id="top-b">b</button>';
    document.body.append(top);
    const above = trapFocus(top);
    expect(document.activeElement!.id).toBe('top-a');
    tab();
    expect(document.activeElement!.id).toBe('top-b');
    above.destroy();
    expect(document.activeElement).toBe(byId('first'));

    const taken = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
    taken.preventDefault();
    document.activeElement!.dispatchEvent(taken);
    expect(document.activeElement).toBe(byId('first'));
    below.destroy();
  });
});
