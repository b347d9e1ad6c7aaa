// Where a finished job's file lies, from the path exactly as the native side gave it.
import { fileNameOf } from '../../lib/format';

/** The folder and file name of `outputPath`, read in its forward-slash form. */
export function splitOutputPath(outputPath: string): { folder: string; fileName: string } {
  const normalized = outputPath.replace(/\\/g, '/');
  const slash = normalized.lastIndexOf('/');
  return {
    // A path whose only separator leads it keeps that separator as its folder.
    folder: slash > 0 ? normalized.slice(0, slash) : normalized,
    fileName: fileNameOf(normalized),
  };
}
