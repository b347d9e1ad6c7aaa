import { describe, expect, it, vi } from 'vitest';
import {
  LOCALE_NAMES,
  SUPPORTED_LOCALES,
  detectLocale,
  i18n,
  interpolate,
  lookupKey,
  t,
} from './i18n.svelte';
import { translations } from './translations';

const english = translations.en as Record<string, Record<string, string>>;
const others = SUPPORTED_LOCALES.filter((code) => code !== 'en');

// A key name with an underscore is a counted text's form for one plural category; languages
// carry the forms their own rules need.
const baseKeys = (texts: Record<string, string>) =>
  Object.keys(texts).filter((name) => !name.includes('_'));

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]))].sort();
}

describe('translation tables', () => {
  it('hold the 14 sections and 158 keys in English', () => {
    expect(Object.keys(english)).toEqual([
      'app',
      'bulk',
      'dropZone',
      'videoInfo',
      'compress',
      'progress',
      'result',
      'welcome',
      'settings',
      'about',
      'editor',
      'layout',
      'contextMenu',
      'updateBanner',
    ]);
    expect(Object.values(english).flatMap(baseKeys)).toHaveLength(158);
  });

  it('name every language in itself, in order', () => {
    expect(SUPPORTED_LOCALES).toEqual(['en', 'es', 'fr', 'de', 'it', 'pt', 'zh', 'ja', 'ru', 'uk']);
    expect(Object.keys(LOCALE_NAMES)).toEqual([...SUPPORTED_LOCALES]);
    expect(LOCALE_NAMES.uk).toBe('Українська');
    expect(Object.keys(translations)).toEqual([...SUPPORTED_LOCALES]);
  });

  it.each(others)('%s has exactly the English sections, keys and placeholders', (code) => {
    const table = translations[code] as Record<string, Record<string, string>>;
    expect(Object.keys(table)).toEqual(Object.keys(english));
    for (const [section, texts] of Object.entries(english)) {
      expect(baseKeys(table[section]), section).toEqual(baseKeys(texts));
      for (const key of baseKeys(texts)) {
        const text = texts[key];
        const translated = table[section][key];
        expect(
          typeof translated === 'string' && translated.trim() !== '',
          `${section}.${key}`,
        ).toBe(true);
        expect(placeholders(translated), `${section}.${key}`).toEqual(placeholders(text));
      }
    }
  });

  it.each(others)('%s keeps the product and maker names and names the site', (code) => {
    const table = translations[code] as Record<string, Record<string, string>>;
    for (const [section, texts] of Object.entries(english))
      for (const [key, text] of Object.entries(texts))
        for (const name of ['Quorvane', 'Tindrel'])
          if (text.includes(name)) expect(table[section][key], `${section}.${key}`).toContain(name);
    // The native build is offered from the product's web site in every other language.
    expect(table.app.archMismatch).toContain('Quorvane');
  });

  it.each(others)('%s writes an ellipsis, not three full stops', (code) => {
    const table = translations[code] as Record<string, Record<string, string>>;
    for (const [section, texts] of Object.entries(table))
      for (const [key, text] of Object.entries(texts))
        expect(text, `${section}.${key}`).not.toContain('...');
  });

  it('quote the English texts of the screens', () => {
    expect(english.app.archMismatch).toBe(
      "You're running the {{compiled}} version on {{native}} hardware. Download the native version for better performance.",
    );
    expect(english.bulk.duplicateFile).toBe('"{{name}}" is already in the list.');
    expect(english.contextMenu.visitWebsite).toBe('Visit Quorvane');
    expect(english.compress.presetDescWeb).toBe('Balanced quality & size for web');
  });
});

describe('lookupKey', () => {
  it.each([
    ['compress.squeezeIt', 'Squeeze It!'],
    ['compress', undefined],
    ['compress.squeezeIt.extra', undefined],
    ['nosection.key', undefined],
    ['compress.nokey', undefined],
    ['constructor.name', undefined],
    ['compress.constructor', undefined],
    ['', undefined],
  ])('%j gives %j', (key, expected) => {
    expect(lookupKey(english, key)).toBe(expected);
  });
});

describe('interpolate', () => {
  it.each([
    ['{{count}} files', { count: 0 }, '0 files'],
    ['{{count}} files', { count: '' }, ' files'],
    ['{{a}} and {{a}}', { a: 'x' }, 'x and x'],
    ['{{count}} files', { count: null }, '{{count}} files'],
    ['{{count}} files', {}, '{{count}} files'],
    ['{{toString}}', {}, '{{toString}}'],
    ['{{ count }} {count} {{{count}}}', { count: 3 }, '{{ count }} {count} {3}'],
    ['{{snake_case1}}', { snake_case1: 'ok' }, 'ok'],
  ])('%j with %j gives %j', (text, params, expected) => {
    expect(interpolate(text, params)).toBe(expected);
  });

  it('leaves the text alone without params', () => {
    expect(interpolate('{{count}} files')).toBe('{{count}} files');
  });
});

describe('t and the current language', () => {
  it('looks up the current language, then English, then the key', async () => {
    i18n.locale = 'de';
    await i18n.ready();
    expect(t('compress.squeezeIt')).toBe('Komprimieren!');
    expect(t('bulk.filesSelected', { count: 3 })).toBe('Ausgewählte Dateien: 3');
    expect(t('missing.key')).toBe('missing.key');
    expect(t('no.{{n}}.dots', { n: 2 })).toBe('no.2.dots');
    expect(t('justakey')).toBe('justakey');
    i18n.locale = 'en';
  });

  it('falls back to English for a text missing in the current language', async () => {
    const german = translations.de as unknown as Record<string, Record<string, string>>;
    const saved = german.layout.home;
    delete german.layout.home;
    try {
      i18n.locale = 'de';
      await i18n.ready();
      expect(i18n.t('layout.home')).toBe('Start over');
      german.layout.home = '';
      expect(i18n.t('layout.home')).toBe('');
    } finally {
      german.layout.home = saved;
      i18n.locale = 'en';
    }
  });

  it.each(['xx', 'pt-BR', 'EN', '', 'constructor'])('ignores the locale %j', (code) => {
    i18n.locale = 'fr';
    i18n.locale = code;
    expect(i18n.locale).toBe('fr');
    i18n.locale = 'en';
  });
});

describe('loading a language on switch', () => {
  // A fresh translator per test: the shared one has loaded tables already.
  async function freshTranslator() {
    vi.resetModules();
    return (await import('./i18n.svelte')).i18n;
  }

  it('keeps the texts shown before until the new table is in, then shows it', async () => {
    const fresh = await freshTranslator();
    fresh.locale = 'fr';
    expect(fresh.locale).toBe('fr');
    // Until French arrives the English texts stay.
    expect(fresh.t('compress.squeezeIt')).toBe('Squeeze It!');
    await fresh.ready();
    expect(fresh.t('compress.squeezeIt')).toBe(translations.fr.compress.squeezeIt);

    fresh.locale = 'ja';
    expect(fresh.t('compress.squeezeIt')).toBe(translations.fr.compress.squeezeIt);
    await fresh.ready();
    expect(fresh.t('bulk.filesSelected', { count: 2 })).toBe(
      translations.ja.bulk.filesSelected.replace('{{count}}', '2'),
    );
    // Back to a language already in: at once.
    fresh.locale = 'fr';
    expect(fresh.t('compress.squeezeIt')).toBe(translations.fr.compress.squeezeIt);
    fresh.locale = 'en';
    expect(fresh.t('compress.squeezeIt')).toBe('Squeeze It!');
  });

  it('shows the last choice when switches overlap', async () => {
    const fresh = await freshTranslator();
    fresh.locale = 'de';
    fresh.locale = 'ru';
    await fresh.ready();
    expect(fresh.locale).toBe('ru');
    expect(fresh.t('compress.squeezeIt')).toBe(translations.ru.compress.squeezeIt);
    // A table that arrives for an earlier choice does not take over.
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(fresh.t('compress.squeezeIt')).toBe(translations.ru.compress.squeezeIt);
  });
});

describe('detectLocale', () => {
  it.each([
    ['de-DE', 'de'],
    ['pt-BR', 'pt'],
    ['zh-TW', 'zh'],
    ['UK-UA', 'uk'],
    ['en-GB', 'en'],
    ['fr', 'fr'],
    ['nb-NO', 'en'],
    ['ukr', 'en'],
    ['', 'en'],
    [undefined, 'en'],
  ])('%j gives %j', (tag, expected) => {
    expect(detectLocale(tag)).toBe(expected);
  });
});
