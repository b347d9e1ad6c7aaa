// The translator: the current language and the text lookup every screen uses.
import {
  LOCALE_NAMES,
  SUPPORTED_LOCALES,
  isSupportedLocale,
  translations,
  type Locale,
} from './translations';

export { LOCALE_NAMES, SUPPORTED_LOCALES, isSupportedLocale, translations, type Locale };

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

class Translator {
  #locale = $state<Locale>('en');

  /** The current language; setting it accepts only a supported code. */
  get locale(): Locale {
    return this.#locale;
  }
  set locale(code: string) {
    if (isSupportedLocale(code)) this.#locale = code;
  }

  /** The text for "section.key" in the current language, then English, then the key. */
  t = (key: string, params?: TranslationParams): string => {
    const text =
      lookupKey(translations[this.#locale], key) ?? lookupKey(translations.en, key) ?? key;
    return interpolate(text, params);
  };
}

export const i18n = new Translator();

export const t = (key: string, params?: TranslationParams): string => i18n.t(key, params);
