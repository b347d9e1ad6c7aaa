import type { en } from './locales/en';

/** Every language has English's sections and keys, each holding its own text. */
export type Translations = {
  [Section in keyof typeof en]: { [Key in keyof (typeof en)[Section]]: string };
};
