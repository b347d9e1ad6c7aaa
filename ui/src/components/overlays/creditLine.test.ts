import { describe, expect, it } from 'vitest';
import { interpolate, lookupKey, SUPPORTED_LOCALES } from '../../i18n/i18n.svelte';
import { translations } from '../../i18n/translations';
import { splitAtName } from './creditLine';

const translator =
  (locale: (typeof SUPPORTED_LOCALES)[number]) => (key: string, params: Record<string, unknown>) =>
    interpolate(lookupKey(translations[locale], key) ?? key, params);

describe('splitAtName', () => {
  it.each([
    ['en', 'Developed by ', ''],
    ['ja', '開発：', ''],
    ['zh', '由 ', ' 开发'],
    ['ru', 'Разработчик: ', ''],
  ] as const)('%s puts the name where the language does', (locale, before, after) => {
    expect(splitAtName(translator(locale))).toEqual({ before, after });
  });

  it.each(SUPPORTED_LOCALES)('%s: the two parts and the name give the whole sentence', (locale) => {
    const { before, after } = splitAtName(translator(locale));
    expect(before + 'Tindrel Studio' + after).toBe(
      translator(locale)('about.developedBy', { name: 'Tindrel Studio' }),
    );
    expect(before + after).not.toContain('{{');
  });

  it('a text without the placeholder is kept whole', () => {
    expect(splitAtName(() => 'Credits')).toEqual({ before: 'Credits', after: '' });
  });
});
