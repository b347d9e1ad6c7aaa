// Where "Squeeze It!" writes: the native default beside the input, confirmed in the save dialog.
import { invokeGetOutputPath } from './commands';
import { baseName } from './format';
import { fitName } from './outputNames';
import { chooseSavePath } from './system';

export const OUTPUT_SUFFIX = 'squeezed';
const MP4_FILTER = { name: 'MP4 Video', extensions: ['mp4'] };

/**
 * The path the user chose, or null when the dialog was cancelled. When the default path or
 * the dialog at it fails, the dialog opens again at a bare file name.
 */
export async function askOutputPath(inputPath: string, title: string): Promise<string | null> {
  try {
    const defaultPath = await invokeGetOutputPath(inputPath, OUTPUT_SUFFIX);
    return await chooseSavePath(title, defaultPath, [MP4_FILTER]);
  } catch {
    return chooseSavePath(title, fitName(baseName(inputPath), `-${OUTPUT_SUFFIX}.mp4`), [
      MP4_FILTER,
    ]);
  }
}
