// The page's use of the shell's opener and native file dialogs. What cannot be opened is said
// in an error toast; a dialog's failure reaches the calling screen, which decides.
import { i18n } from '../i18n/i18n.svelte';
import { toastStore } from '../stores/toast.svelte';
import { dialog, opener, type DialogFilter } from './bridge';
import { failureText } from './errors';
import { readablePath } from './pathText';
import { VIDEO_EXTENSIONS } from './presets';

/** The one filter of the video open dialogs. */
export const videoFilter = (): DialogFilter => ({
  name: 'Video Files',
  extensions: [...VIDEO_EXTENSIONS],
});

/**
 * Opens a web, mail or telephone address with the system's default program. When it cannot,
 * an error toast names the address and says why; answers whether it opened.
 */
export const openUrl = (url: string): Promise<boolean> =>
  sayWhenNotOpened(opener.openUrl(url), url, addressLabel(url));

/**
 * Opens a file with its program, or a folder in the file manager; as `openUrl`, the toast
 * names `name` (the path itself by default).
 */
export const openPath = (path: string, name: string = readablePath(path)): Promise<boolean> =>
  sayWhenNotOpened(opener.openPath(path), path, name);

async function sayWhenNotOpened(opening: Promise<unknown>, target: string, name: string) {
  try {
    await opening;
    return true;
  } catch (error) {
    toastStore.error(i18n.t('app.openFailed', { name, reason: openFailureReason(error, target) }));
    return false;
  }
}

/**
 * Why the opener could not open `target`, without the native text's lead-in ("Failed to open
 * <target>: "), which the toast says in the page's language.
 */
export function openFailureReason(error: unknown, target: string): string {
  const text = failureText(error).replace(/^plugin:\S+ failed: /, '');
  const lead = `Failed to open ${target}: `;
  return text.startsWith(lead) ? text.slice(lead.length) : text;
}

/** An address as a toast names it: host and path, without the scheme and the query. */
export function addressLabel(url: string): string {
  try {
    const address = new URL(url);
    if (!address.host) return url.split(/[?#]/)[0];
    return address.host + (address.pathname === '/' ? '' : address.pathname);
  } catch {
    return url;
  }
}

/** The chosen video, a list of them when `multiple`, or null when cancelled. */
export const chooseVideoFiles = (title: string, multiple: boolean) =>
  dialog.open({ title, multiple, filters: [videoFilter()] });

/** One file of the given types, or null when cancelled. */
export const chooseFile = async (title: string, filters: DialogFilter[]) =>
  (await dialog.open({ title, multiple: false, filters })) as string | null;

/** Where to save, or null when cancelled. */
export const chooseSavePath = (title: string, defaultPath: string, filters: DialogFilter[]) =>
  dialog.save({ title, defaultPath, filters });
