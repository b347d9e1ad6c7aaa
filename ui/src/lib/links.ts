// The web pages the screens open, the one source of every address. The three base addresses
// are build settings; each query is appended unchanged.

/** A build setting's address without its trailing slashes, or `fallback` when it is not absolute. */
function baseAddress(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim().replace(/\/+$/, '');
  return /^https?:\/\/[^/]/i.test(trimmed) ? trimmed : fallback;
}

const SITE_URL = baseAddress(import.meta.env.VITE_SITE_URL, 'https://quorvane.tindrel.com');
const MAKER_URL = baseAddress(import.meta.env.VITE_MAKER_URL, 'https://tindrel.com');
const DEVELOPER_URL = baseAddress(import.meta.env.VITE_DEVELOPER_URL, 'https://tindrel.com/team');

export const DEVELOPER_NAME = import.meta.env.VITE_DEVELOPER_NAME || 'Tindrel Studio';
export const MAKER_NAME = 'Tindrel';

const campaign = (name: string) => `utm_source=quorvane&utm_medium=app&utm_campaign=${name}`;

/** The product site's address as shown to the user, without its scheme. */
export const siteLabel = () => SITE_URL.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');

export const links = {
  welcomeLegal: () => `${SITE_URL}/legal/?${campaign('welcome')}`,
  aboutSite: () => `${SITE_URL}/?${campaign('about')}`,
  aboutLegal: () => `${SITE_URL}/legal/?${campaign('about')}`,
  aboutMaker: () => `${MAKER_URL}/?${campaign('about')}`,
  developer: () => `${DEVELOPER_URL}/?${campaign('easter-egg')}`,
  changelog: () => `${SITE_URL}/changelog/`,
  updateFallback: () => `${SITE_URL}/download/?${campaign('update-fallback')}`,
  archFallback: () => `${SITE_URL}/download/?${campaign('arch-mismatch')}`,
  contextMenuSite: () => `${SITE_URL}/?${campaign('context-menu')}`,
};
