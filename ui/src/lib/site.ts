// Addresses on the product web site, whose base is fixed when the page is built.
const SITE_URL = import.meta.env.VITE_SITE_URL ?? '';

/** The site's page at `path` with the query `query` (without its "?"). */
export function siteAddress(path: string, query = ''): string {
  const base = SITE_URL.replace(/\/+$/, '');
  return `${base}${path}${query ? `?${query}` : ''}`;
}
