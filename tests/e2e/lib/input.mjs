// Real pointer and key input inside the page through WebDriver actions, aimed at elements by
// their place on the page as a user sees them.

/** The element's box in page pixels once scrolled into view, or null when nothing matches. */
export function boxOf(session, css) {
  return session.execute(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
     const r = el.getBoundingClientRect();
     return { x: r.x, y: r.y, width: r.width, height: r.height };`,
    [css],
  );
}

async function required(session, css) {
  const box = await boxOf(session, css);
  if (!box) throw new Error(`nothing on the page matches ${css}`);
  return box;
}

const at = (x, y, duration = 0) => ({
  type: 'pointerMove',
  x: Math.round(x),
  y: Math.round(y),
  origin: 'viewport',
  duration,
});

function perform(session, actions) {
  return session
    .cmd('POST', '/actions', { actions })
    .finally(() => session.cmd('DELETE', '/actions').catch(() => {}));
}

const mouse = (steps) => ({
  type: 'pointer',
  id: 'mouse',
  parameters: { pointerType: 'mouse' },
  actions: steps,
});

/** Moves to the element's centre and clicks it with the primary button. */
export async function click(session, css) {
  const box = await required(session, css);
  await perform(session, [
    mouse([
      at(box.x + box.width / 2, box.y + box.height / 2),
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ]),
  ]);
}

/**
 * Presses at one point of the element and drags to another in `steps` moves; points are
 * fractions of the element's width and height.
 */
export async function drag(session, css, [fx0, fy0], [fx1, fy1], steps = 12) {
  const box = await required(session, css);
  const point = (fx, fy) => [box.x + fx * box.width, box.y + fy * box.height];
  const [x0, y0] = point(fx0, fy0);
  const [x1, y1] = point(fx1, fy1);
  const moves = [];
  for (let i = 1; i <= steps; i++) {
    moves.push(at(x0 + ((x1 - x0) * i) / steps, y0 + ((y1 - y0) * i) / steps, 16));
  }
  await perform(session, [
    mouse([
      at(x0, y0),
      { type: 'pointerDown', button: 0 },
      ...moves,
      { type: 'pointerUp', button: 0 },
    ]),
  ]);
}

export const KEY = { enter: '\uE007', tab: '\uE004', end: '\uE010', backspace: '\uE003' };

/** Types each character of `text` (or a KEY) into whatever has the focus. */
export async function typeKeys(session, text) {
  const actions = [];
  for (const key of text)
    actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
  await perform(session, [{ type: 'key', id: 'keyboard', actions }]);
}

/** Clicks into a field, empties it from the keyboard and types `text`. */
export async function typeInto(session, css, text) {
  await click(session, css);
  const length = await session.execute(
    'return document.querySelector(arguments[0]).value.length;',
    [css],
  );
  await typeKeys(session, KEY.end + KEY.backspace.repeat(length) + text);
}
