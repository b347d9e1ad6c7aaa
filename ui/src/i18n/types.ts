import type { en } from './locales/en';
import type { PluralCategory } from './plural';

type English = typeof en;

/** English's own keys of a section, without the counted texts' extra forms. */
type BaseKey<Section extends keyof English> = Exclude<
  keyof English[Section] & string,
  `${string}_${PluralCategory}`
>;

/**
 * Every language has English's sections and keys, each holding its own text, and beside a
 * key the forms its plural rules need for a counted text (plural.ts), which English may lack.
 */
export type Translations = {
  [Section in keyof English]: { [Key in BaseKey<Section>]: string } & {
    [Key in `${BaseKey<Section>}_${PluralCategory}`]?: string;
  };
};
