// Where a sentence is joined from pieces on screen, the joints follow the language: Chinese
// and Japanese write no space between words and end with the ideographic full stop.
import type { Locale } from './locales';

const IDEOGRAPHIC: readonly Locale[] = ['ja', 'zh'];

export const wordGap = (locale: Locale): string => (IDEOGRAPHIC.includes(locale) ? '' : ' ');

// A label and its value: the full-width colon in Chinese and Japanese, and French sets a
// no-break space before it.
export const colon = (locale: Locale): string =>
  IDEOGRAPHIC.includes(locale) ? '：' : locale === 'fr' ? '\u00a0: ' : ': ';

export const fullStop = (locale: Locale): string => (IDEOGRAPHIC.includes(locale) ? '。' : '.');
