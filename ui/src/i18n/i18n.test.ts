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
import { translations, type Locale } from './translations';

type Table = Record<string, Record<string, string>>;
const english = translations.en as Table;
const others = SUPPORTED_LOCALES.filter((code) => code !== 'en');

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]))].sort();
}

// A key name with an underscore is a counted text's form: "<key>_<category>".
const isForm = (name: string) => name.includes('_');
const baseKeys = (texts: Record<string, string>) =>
  Object.keys(texts).filter((name) => !isForm(name));
function splitForm(name: string): [string, string] {
  const at = name.lastIndexOf('_');
  return [name.slice(0, at), name.slice(at + 1)];
}

// The forms beside the general one that whole counts take in each language.
const COUNT_FORMS: Record<Locale, string[]> = {
  en: ['one'],
  es: ['one'],
  fr: ['one'],
  de: ['one'],
  it: ['one'],
  pt: ['one'],
  zh: [],
  ja: [],
  ru: ['few', 'many', 'one'],
  uk: ['few', 'many', 'one'],
};

// The texts English counts: those with a form for one.
const counted = Object.entries(english).flatMap(([section, texts]) =>
  baseKeys(texts)
    .filter((key) => Object.hasOwn(texts, `${key}_one`))
    .map((key) => [section, key] as const),
);

describe('translation tables', () => {
  it('hold the 14 sections and 186 keys in English', () => {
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
    expect(Object.values(english).flatMap(baseKeys)).toHaveLength(186);
  });

  it('name every language in itself, in order', () => {
    expect(SUPPORTED_LOCALES).toEqual(['en', 'es', 'fr', 'de', 'it', 'pt', 'zh', 'ja', 'ru', 'uk']);
    expect(Object.keys(LOCALE_NAMES)).toEqual([...SUPPORTED_LOCALES]);
    expect(LOCALE_NAMES.uk).toBe('Українська');
    expect(Object.keys(translations)).toEqual([...SUPPORTED_LOCALES]);
  });

  it.each(others)('%s has exactly the English sections, keys and placeholders', (code) => {
    const table = translations[code] as Table;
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
    const table = translations[code] as Table;
    for (const [section, texts] of Object.entries(english))
      for (const [key, text] of Object.entries(texts))
        for (const name of ['Quorvane', 'Tindrel'])
          if (text.includes(name)) expect(table[section][key], `${section}.${key}`).toContain(name);
    // The native build is offered from the product's web site in every other language.
    expect(table.app.archMismatch).toContain('Quorvane');
  });

  it.each(others)('%s writes an ellipsis, not three full stops', (code) => {
    const table = translations[code] as Table;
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

describe('counted texts', () => {
  it("take the forms each language's plural rules give whole counts", () => {
    for (const code of SUPPORTED_LOCALES) {
      const rules = new Intl.PluralRules(code);
      const taken = new Set(Array.from({ length: 1001 }, (_, count) => rules.select(count)));
      taken.delete('other');
      expect([...taken].sort(), code).toEqual(COUNT_FORMS[code]);
    }
    expect(counted.map(([section, key]) => `${section}.${key}`)).toEqual(
      expect.arrayContaining([
        'bulk.filesSelected',
        'bulk.filesCompressed',
        'bulk.filesErrored',
        'editor.frames',
      ]),
    );
  });

  it.each(SUPPORTED_LOCALES)('%s has every form its counted texts need, and no other', (code) => {
    const table = translations[code] as Table;
    for (const [section, key] of counted)
      for (const category of COUNT_FORMS[code]) {
        const form = table[section][`${key}_${category}`];
        expect(
          typeof form === 'string' && form.trim() !== '',
          `${section}.${key}_${category}`,
        ).toBe(true);
      }
    for (const [section, texts] of Object.entries(table))
      for (const name of Object.keys(texts).filter(isForm)) {
        const [key, category] = splitForm(name);
        const where = `${section}.${name}`;
        expect(counted, where).toContainEqual([section, key]);
        // A zero form may stand beside the rules' own, where a language words 0 apart.
        expect([...COUNT_FORMS[code], 'zero'], where).toContain(category);
        expect(placeholders(texts[name]), where).toEqual(placeholders(english[section][key]));
      }
  });

  // Each language's forms for 1, 2, 5, 21 and 0.
  it.each([
    [
      'en',
      'bulk.filesSelected',
      '1 file selected|2 files selected|5 files selected|21 files selected|0 files selected',
    ],
    ['en', 'editor.frames', 'frame|frames|frames|frames|frames'],
    [
      'es',
      'bulk.filesCompressed',
      '1 archivo comprimido|2 archivos comprimidos|5 archivos comprimidos|21 archivos comprimidos|0 archivos comprimidos',
    ],
    [
      'fr',
      'bulk.filesSelected',
      '1 fichier sélectionné|2 fichiers sélectionnés|5 fichiers sélectionnés|21 fichiers sélectionnés|0 fichier sélectionné',
    ],
    ['fr', 'bulk.filesErrored', '1 échec|2 échecs|5 échecs|21 échecs|0 échec'],
    [
      'de',
      'bulk.filesSelected',
      '1 Datei ausgewählt|2 Dateien ausgewählt|5 Dateien ausgewählt|21 Dateien ausgewählt|0 Dateien ausgewählt',
    ],
    ['it', 'editor.frames', 'fotogramma|fotogrammi|fotogrammi|fotogrammi|fotogrammi'],
    [
      'pt',
      'bulk.filesSelected',
      '1 arquivo selecionado|2 arquivos selecionados|5 arquivos selecionados|21 arquivos selecionados|0 arquivos selecionados',
    ],
    [
      'pt',
      'bulk.filesCompressed',
      '1 arquivo comprimido|2 arquivos comprimidos|5 arquivos comprimidos|21 arquivos comprimidos|0 arquivos comprimidos',
    ],
    // Without a zero form, 0 takes the form the rules give it.
    ['pt', 'bulk.filesErrored', '1 com falha|2 com falha|5 com falha|21 com falha|0 com falha'],
    [
      'ru',
      'bulk.filesSelected',
      '1 файл выбран|2 файла выбраны|5 файлов выбрано|21 файл выбран|0 файлов выбрано',
    ],
    ['ru', 'editor.frames', 'кадр|кадра|кадров|кадр|кадров'],
    [
      'uk',
      'bulk.filesCompressed',
      '1 файл стиснуто|2 файли стиснуто|5 файлів стиснуто|21 файл стиснуто|0 файлів стиснуто',
    ],
    ['uk', 'bulk.filesErrored', '1 помилка|2 помилки|5 помилок|21 помилка|0 помилок'],
    [
      'ja',
      'bulk.filesSelected',
      '1 個のファイルを選択中|2 個のファイルを選択中|5 個のファイルを選択中|21 個のファイルを選択中|0 個のファイルを選択中',
    ],
    [
      'zh',
      'bulk.filesCompressed',
      '已压缩 1 个文件|已压缩 2 个文件|已压缩 5 个文件|已压缩 21 个文件|已压缩 0 个文件',
    ],
  ] as const)('%s: %s', async (code, key, expected) => {
    i18n.locale = code;
    await i18n.ready();
    try {
      expect([1, 2, 5, 21, 0].map((count) => t(key, { count })).join('|')).toBe(expected);
    } finally {
      i18n.locale = 'en';
    }
  });

  it('falls back to the general form of the same table, then to English by its own rules', async () => {
    const german = translations.de as unknown as Table;
    const saved = { ...german.bulk };
    try {
      i18n.locale = 'de';
      await i18n.ready();
      delete german.bulk.filesSelected_one;
      expect(t('bulk.filesSelected', { count: 1 })).toBe('1 Dateien ausgewählt');
      delete german.bulk.filesSelected;
      expect(t('bulk.filesSelected', { count: 1 })).toBe('1 file selected');
      // Only a number picks a form.
      expect(t('bulk.filesCompressed', { count: '1' })).toBe('1 Dateien komprimiert');
      expect(t('bulk.filesCompressed')).toBe('{{count}} Dateien komprimiert');
      expect(t('missing.key', { count: 1 })).toBe('missing.key');
    } finally {
      german.bulk = saved;
      i18n.locale = 'en';
    }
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
    expect(t('bulk.filesSelected', { count: 3 })).toBe('3 Dateien ausgewählt');
    expect(t('missing.key')).toBe('missing.key');
    expect(t('no.{{n}}.dots', { n: 2 })).toBe('no.2.dots');
    expect(t('justakey')).toBe('justakey');
    i18n.locale = 'en';
  });

  it('falls back to English for a text missing in the current language', async () => {
    const german = translations.de as unknown as Table;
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

    fresh.locale = 'ru';
    await fresh.ready();
    // While the next table loads, the counts follow the rules of the language still shown.
    fresh.locale = 'ja';
    expect(fresh.t('compress.squeezeIt')).toBe(translations.ru.compress.squeezeIt);
    expect(fresh.t('bulk.filesSelected', { count: 5 })).toBe('5 файлов выбрано');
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
