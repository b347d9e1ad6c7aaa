// The translator: the current language and the text lookup every screen uses. English is
// built in; another language's table loads when that language is chosen, and until it is in
// the texts stay in the language shown before, so a switch never flashes English.
import {
  LANGUAGE_TAGS,
  LOCALE_NAMES,
  SUPPORTED_LOCALES,
  isSupportedLocale,
  type Locale,
} from './locales';
import { en } from './locales/en';
import { formKey, pluralCategory } from './plural';
import type { Translations } from './types';

export { LANGUAGE_TAGS, LOCALE_NAMES, SUPPORTED_LOCALES, isSupportedLocale, type Locale };

export type TranslationParams = Record<string, unknown>;

type Table = Readonly<Record<string, Readonly<Record<string, string>>>>;

/** The text under "section.key" in one language's table, or undefined. */
export function lookupKey(table: Table, key: string): string | undefined {
  const parts = key.split('.');
  if (parts.length !== 2) return undefined;
  const [section, name] = parts;
  // Own properties only: "constructor.name" must not reach Object.prototype.
  if (!Object.hasOwn(table, section)) return undefined;
  const texts = table[section];
  if (!Object.hasOwn(texts, name)) return undefined;
  const text = texts[name];
  return typeof text === 'string' ? text : undefined;
}

/**
 * The text under "section.key" in the table of `locale`: with a numeric `count` among the
 * params, the `_zero` form for 0 where the table has one, else the form that language's
 * plural rules pick for it when the table has one, else the key's general form.
 */
export function lookupText(
  table: Table,
  locale: string,
  key: string,
  params?: TranslationParams,
): string | undefined {
  const count = params?.count;
  if (typeof count === 'number') {
    // A language whose rules file 0 under another form may still word zero apart
    // (Brazilian Portuguese puts it in the plural), as i18next's `_zero` does.
    const zero = count === 0 ? lookupKey(table, formKey(key, 'zero')) : undefined;
    if (zero !== undefined) return zero;
    const form = lookupKey(table, formKey(key, pluralCategory(locale, count)));
    if (form !== undefined) return form;
  }
  return lookupKey(table, key);
}

const PLACEHOLDER = /\{\{(\w+)\}\}/g;

/** Fills each "{{name}}" from params; a name without a value stays as it is. */
export function interpolate(text: string, params?: TranslationParams): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (placeholder, name: string) => {
    const value = Object.hasOwn(params, name) ? params[name] : undefined;
    return value === undefined || value === null ? placeholder : String(value);
  });
}

/** The supported language that the web view's language tag names, else "en". */
export function detectLocale(tag: string | undefined = globalThis.navigator?.language): Locale {
  const lower = (tag ?? '').toLowerCase();
  return SUPPORTED_LOCALES.find((code) => lower === code || lower.startsWith(code + '-')) ?? 'en';
}

// One chunk per language, fetched from the embedded pages on first use.
const loaders: Record<Exclude<Locale, 'en'>, () => Promise<Translations>> = {
  es: () => import('./locales/es').then((m) => m.es),
  fr: () => import('./locales/fr').then((m) => m.fr),
  de: () => import('./locales/de').then((m) => m.de),
  it: () => import('./locales/it').then((m) => m.it),
  pt: () => import('./locales/pt').then((m) => m.pt),
  zh: () => import('./locales/zh').then((m) => m.zh),
  ja: () => import('./locales/ja').then((m) => m.ja),
  ru: () => import('./locales/ru').then((m) => m.ru),
  uk: () => import('./locales/uk').then((m) => m.uk),
};

class Translator {
  #locale = $state<Locale>('en');
  // The language whose texts are on screen: the current one once its table is in.
  #shown = $state<Locale>('en');
  #tables = $state.raw<Partial<Record<Locale, Translations>>>({ en });
  #pending = new Map<Locale, Promise<void>>();

  /** The current language; setting it accepts only a supported code. */
  get locale(): Locale {
    return this.#locale;
  }
  set locale(code: string) {
    if (!isSupportedLocale(code)) return;
    this.#locale = code;
    if (this.#tables[code]) this.#shown = code;
    else void this.#load(code);
  }

  /** Settles once the current language's table is in (at once when it already is). */
  ready(): Promise<void> {
    return this.#pending.get(this.#locale) ?? Promise.resolve();
  }

  #load(code: Locale): Promise<void> {
    const known = this.#pending.get(code);
    if (known) return known;
    const loading = loaders[code as Exclude<Locale, 'en'>]()
      .then((table) => {
        this.#tables = { ...this.#tables, [code]: table };
        if (this.#locale === code) this.#shown = code;
      })
      .catch((error) => {
        // The texts stay in the language shown; choosing this one again tries anew.
        console.error(`[i18n] Failed to load the ${code} texts:`, error);
      })
      .finally(() => this.#pending.delete(code));
    this.#pending.set(code, loading);
    return loading;
  }

  /** The text for "section.key" in the current language, then English, then the key. */
  t = (key: string, params?: TranslationParams): string => {
    const locale = this.#tables[this.#locale] ? this.#locale : this.#shown;
    const table = this.#tables[locale] ?? en;
    const text = lookupText(table, locale, key, params) ?? lookupText(en, 'en', key, params) ?? key;
    return interpolate(text, params);
  };
}

export const i18n = new Translator();

export const t = (key: string, params?: TranslationParams): string => i18n.t(key, params);
