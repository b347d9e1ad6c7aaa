// What the overlay and banner tests share: finding an element by its text, reading the
// settings file, and photographing a state in two appearances and two languages.
import fs from 'node:fs';
import path from 'node:path';

let marks = 0;

/**
 * The WebDriver element of the first `selector` match whose text contains `text` (any match
 * when `text` is empty); fails naming what it looked for.
 */
export async function findByText(program, selector, text = '') {
  const mark = `e2e-${++marks}`;
  const found = await program.waitFor(
    () =>
      program.run(
        `const [selector, text, mark] = arguments;
         const el = [...document.querySelectorAll(selector)]
           .find((e) => e.textContent.includes(text));
         if (!el) return false;
         el.setAttribute('data-e2e', mark);
         return true;`,
        [selector, text, mark],
      ),
    { what: `${selector} with the text "${text}"` },
  );
  if (!found) throw new Error(`no ${selector} with "${text}"`);
  return program.session.find(`[data-e2e="${mark}"]`);
}

export async function clickText(program, selector, text = '') {
  await program.session.click(await findByText(program, selector, text));
}

/** The settings file as an object, or null while it does not exist. */
export function readSettings(program) {
  const file = path.join(program.appData, 'settings.json');
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
}

export function writeSettings(dataHome, identifier, settings) {
  const dir = path.join(dataHome, identifier);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'settings.json'), JSON.stringify(settings, null, 2));
}

/** Whether something matches `selector` in the page. */
export const shown = (program, selector) =>
  program.run('return !!document.querySelector(arguments[0]);', [selector]);

const LOOKS = [
  ['light', 'ru'],
  ['dark', 'ja'],
  ['dark', 'ru'],
  ['light', 'ja'],
];

/**
 * Photographs the page in light and dark, in Russian and Japanese (or in the [appearance,
 * language] pairs of `looks`), then puts the appearance and language back; `ready` must hold
 * before each picture.
 */
export async function photograph(program, name, ready = async () => true, looks = LOOKS) {
  const saved = await program.run(
    `const t = window.__QUORVANE_TEST__;
     return { locale: t.i18n.locale, appearance: t.settingsStore.appearance };`,
  );
  for (const [appearance, language] of looks) {
    await program.setLook(appearance, language);
    await program.waitFor(ready, { what: `${name} in ${appearance} ${language}` });
    // Lets transitions and the slide-in settle.
    await new Promise((resolve) => setTimeout(resolve, 350));
    await program.screenshot(`${name}-${appearance}-${language}`);
  }
  await program.setLook(saved.appearance, saved.locale);
}
