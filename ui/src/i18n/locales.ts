// The languages the page speaks; the tables themselves load on demand (i18n.svelte.ts).
export const SUPPORTED_LOCALES = [
  'en',
  'es',
  'fr',
  'de',
  'it',
  'pt',
  'zh',
  'ja',
  'ru',
  'uk',
] as const;

export type Locale = (typeof SUPPORTED_LOCALES)[number];

/** Each language's name as it calls itself. */
export const LOCALE_NAMES: Record<Locale, string> = {
  en: 'English',
  es: 'Español',
  fr: 'Français',
  de: 'Deutsch',
  it: 'Italiano',
  pt: 'Português (Brasil)',
  zh: '中文',
  ja: '日本語',
  ru: 'Русский',
  uk: 'Українська',
};

/** The page's language tag for each: the tables speak Brazilian Portuguese and simplified Chinese. */
export const LANGUAGE_TAGS: Record<Locale, string> = {
  en: 'en',
  es: 'es',
  fr: 'fr',
  de: 'de',
  it: 'it',
  pt: 'pt-BR',
  zh: 'zh-CN',
  ja: 'ja',
  ru: 'ru',
  uk: 'uk',
};

export function isSupportedLocale(code: unknown): code is Locale {
  return typeof code === 'string' && (SUPPORTED_LOCALES as readonly string[]).includes(code);
}
