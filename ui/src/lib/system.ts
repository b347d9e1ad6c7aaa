// The page's use of the shell's opener and native file dialogs. Failures reach the calling
// screen, which decides whether to show them.
import { dialog, opener, type DialogFilter } from './bridge';
import { VIDEO_EXTENSIONS } from './presets';

/** The one filter of the video open dialogs. */
export const videoFilter = (): DialogFilter => ({
  name: 'Video Files',
  extensions: [...VIDEO_EXTENSIONS],
});

/** Opens a web, mail or telephone address with the system's default program. */
export const openUrl = (url: string) => opener.openUrl(url);

/** Opens a file with its program, or a folder in the file manager. */
export const openPath = (path: string) => opener.openPath(path);

/** The chosen video, a list of them when `multiple`, or null when cancelled. */
export const chooseVideoFiles = (title: string, multiple: boolean) =>
  dialog.open({ title, multiple, filters: [videoFilter()] });

/** One file of the given types, or null when cancelled. */
export const chooseFile = async (title: string, filters: DialogFilter[]) =>
  (await dialog.open({ title, multiple: false, filters })) as string | null;

/** Where to save, or null when cancelled. */
export const chooseSavePath = (title: string, defaultPath: string, filters: DialogFilter[]) =>
  dialog.save({ title, defaultPath, filters });
