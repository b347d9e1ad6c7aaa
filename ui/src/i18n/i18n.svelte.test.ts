import { flushSync } from 'svelte';
import { expect, it } from 'vitest';
import { i18n } from './i18n.svelte';
import { translations } from './translations';

it('re-renders the texts once a newly chosen table is in', async () => {
  const seen: string[] = [];
  const stop = $effect.root(() => {
    $effect(() => {
      seen.push(i18n.t('compress.squeezeIt'));
    });
  });
  try {
    flushSync();
    i18n.locale = 'it';
    flushSync();
    await i18n.ready();
    flushSync();
    expect(seen.at(-1)).toBe(translations.it.compress.squeezeIt);
  } finally {
    stop();
    i18n.locale = 'en';
  }
});
