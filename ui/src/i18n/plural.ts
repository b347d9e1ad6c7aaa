// Counted texts: a key holds the general form (the language's "other" category) and the
// sibling keys "<key>_<category>" hold the forms the language's plural rules pick for
// other counts, such as "bulk.filesSelected_one" or, in Russian, "_few" and "_many".

/** A plural category that a form beside the general one may stand for. */
export type PluralCategory = Exclude<Intl.LDMLPluralRule, 'other'>;

const rules = new Map<string, Intl.PluralRules>();

/** The plural category the language's rules give `count`. */
export function pluralCategory(locale: string, count: number): Intl.LDMLPluralRule {
  let found = rules.get(locale);
  if (!found) {
    found = new Intl.PluralRules(locale);
    rules.set(locale, found);
  }
  return found.select(count);
}

/** The key of the form for `category`; the general form is the key itself. */
export const formKey = (key: string, category: Intl.LDMLPluralRule): string =>
  category === 'other' ? key : `${key}_${category}`;
