import type { Translations } from './types';
import { en } from './locales/en';
import { es } from './locales/es';
import { fr } from './locales/fr';
import { de } from './locales/de';
import { it } from './locales/it';
import { pt } from './locales/pt';
import { zh } from './locales/zh';
import { ja } from './locales/ja';
import { ru } from './locales/ru';
import { uk } from './locales/uk';

export type { Translations };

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
  pt: 'Português',
  zh: '中文',
  ja: '日本語',
  ru: 'Русский',
  uk: 'Українська',
};

export const translations: Record<Locale, Translations> = {
  en,
  es,
  fr,
  de,
  it,
  pt,
  zh,
  ja,
  ru,
  uk,
};

export function isSupportedLocale(code: unknown): code is Locale {
  return typeof code === 'string' && (SUPPORTED_LOCALES as readonly string[]).includes(code);
}
