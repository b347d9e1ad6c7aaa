// Every language's table at once, for checks over all of them. The page itself loads only
// the tables it shows (i18n.svelte.ts).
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
import type { Locale } from './locales';

export type { Translations };
export { LOCALE_NAMES, SUPPORTED_LOCALES, isSupportedLocale, type Locale } from './locales';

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
