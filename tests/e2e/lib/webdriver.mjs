// A small W3C WebDriver client over HTTP, enough to drive the program through
// WebKitWebDriver.

export class WebDriverError extends Error {
  constructor(status, body) {
    super(`${status}: ${JSON.stringify(body?.value ?? body)}`);
    this.status = status;
    this.body = body;
  }
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** WebDriver key values. */
export const Keys = { ENTER: '\uE007', ESCAPE: '\uE00C' };

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const answer = await request(base, 'POST', '/session', { capabilities });
    return new Session(base, answer.sessionId);
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  setTimeouts(timeouts) {
    return this.cmd('POST', '/timeouts', timeouts);
  }

  /** Runs a script in the current window; its `return` value is answered. */
  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  /** Runs a script whose last argument is the callback that answers. */
  executeAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  windowHandles() {
    return this.cmd('GET', '/window/handles');
  }

  switchToWindow(handle) {
    return this.cmd('POST', '/window', { handle });
  }

  windowHandle() {
    return this.cmd('GET', '/window');
  }

  windowRect() {
    return this.cmd('GET', '/window/rect');
  }

  url() {
    return this.cmd('GET', '/url');
  }

  /** A PNG of the current page as Base64 text. */
  screenshot() {
    return this.cmd('GET', '/screenshot');
  }

  async find(css) {
    const element = await this.cmd('POST', '/element', {
      using: 'css selector',
      value: css,
    });
    return element[ELEMENT];
  }

  click(element) {
    return this.cmd('POST', `/element/${element}/click`, {});
  }

  /** Types `text` into the element as key presses ("\uE007" is Enter). */
  sendKeys(element, text) {
    return this.cmd('POST', `/element/${element}/value`, { text });
  }

  text(element) {
    return this.cmd('GET', `/element/${element}/text`);
  }

  /** Performs W3C input action sequences (pointer and key), then lets every input go. */
  async actions(sequences) {
    await this.cmd('POST', '/actions', { actions: sequences });
    await this.cmd('DELETE', '/actions');
  }

  /** A mouse click of `button` (0 primary, 2 secondary) at a point of the page's viewport. */
  clickAt(x, y, button = 0) {
    return this.actions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x, y, duration: 0 },
          { type: 'pointerDown', button },
          { type: 'pointerUp', button },
        ],
      },
    ]);
  }

  /** Presses and releases each key in turn (WebDriver key values, such as '\uE00C' for Escape). */
  pressKeys(...keys) {
    return this.actions([
      {
        type: 'key',
        id: 'keyboard',
        actions: keys.flatMap((value) => [
          { type: 'keyDown', value },
          { type: 'keyUp', value },
        ]),
      },
    ]);
  }

  /** Presses and releases one key (a WebDriver key value such as "\uE007" for Enter). */
  async pressKey(value) {
    await this.cmd('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            { type: 'keyDown', value },
            { type: 'keyUp', value },
          ],
        },
      ],
    });
    await this.cmd('DELETE', '/actions');
  }

  async quit() {
    try {
      await this.cmd('DELETE', '');
    } catch {
      // The program may already have ended.
    }
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = { value: text };
  }
  if (!response.ok) throw new WebDriverError(response.status, parsed);
  return parsed.value;
}
