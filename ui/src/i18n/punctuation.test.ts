import { describe, expect, it } from 'vitest';
import { SUPPORTED_LOCALES } from './locales';
import { colon, fullStop, wordGap } from './punctuation';
import { translations } from './translations';

describe('joined sentences', () => {
  it.each(SUPPORTED_LOCALES)('%s: the terms line reads as one sentence', (locale) => {
    const { termsIntro, termsLink } = translations[locale].welcome;
    const line = termsIntro + wordGap(locale) + termsLink + fullStop(locale);
    expect(line).not.toMatch(/\s[.。]$|[：:][.。]$|\s{2}/);
    if (locale === 'en')
      expect(line).toBe('By continuing you agree to our Terms and Privacy Policy.');
    if (locale === 'ja' || locale === 'zh') expect(line).toMatch(/[^ ]。$/);
  });

  it.each([
    ['en', 'Source: 25 fps'],
    ['de', 'Quelle: 25 fps'],
    ['fr', 'Source\u00a0: 25 fps'],
    ['ja', '元の動画：25 fps'],
    ['zh', '源视频：25 fps'],
  ] as const)('%s: a label and its value', (locale, expected) => {
    expect(`${translations[locale].compress.source}${colon(locale)}25 fps`).toBe(expected);
  });
});
