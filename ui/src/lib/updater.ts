// The native updater and architecture commands, with the records they answer.
import { invoke } from './bridge';

/** What `check_for_updates` answers. */
export interface UpdateInfo {
  updateAvailable: boolean;
  currentVersion: string;
  latestVersion: string;
  /** Empty when the release has no file for this machine. */
  downloadUrl: string;
  releaseNotes: string;
  releaseDate: string;
}

/** The payload of `download-update-progress`; `percent` is 0 when the size is unknown. */
export interface DownloadProgress {
  percent: number;
  downloadedBytes: number;
  totalBytes: number;
}

/** What `check_arch_mismatch` answers. */
export interface ArchInfo {
  mismatch: boolean;
  compiledArch: string;
  nativeArch: string;
}

export const DOWNLOAD_UPDATE_PROGRESS_EVENT = 'download-update-progress';

export const invokeCheckForUpdates = () => invoke<UpdateInfo>('check_for_updates', {});

/** Completes once the installer has been downloaded and started. */
export const invokeDownloadUpdate = (url: string) => invoke<null>('download_update', { url });

/** A whole installer that the system's opener could not start, and where it is kept. */
export interface InstallerNotStarted {
  reason: string;
  path: string;
}

// How `download_update` fails when the download was whole but the installer could not be
// started: the lead-in, the opener's reason, then the path after the first INSTALLER_KEPT_AT,
// which no reason holds.
const INSTALLER_NOT_STARTED = 'Failed to open installer: ';
const INSTALLER_KEPT_AT = '. The installer is kept at ';

/** The kept installer a failure of `download_update` names, or null for a failed download. */
export function installerNotStarted(message: string): InstallerNotStarted | null {
  const at = message.indexOf(INSTALLER_KEPT_AT);
  if (!message.startsWith(INSTALLER_NOT_STARTED) || at < 0) return null;
  return {
    reason: message.slice(INSTALLER_NOT_STARTED.length, at),
    path: message.slice(at + INSTALLER_KEPT_AT.length),
  };
}

export const invokeCheckArchMismatch = () => invoke<ArchInfo>('check_arch_mismatch', {});

export const invokeGetNativeDownloadUrl = () => invoke<string>('get_native_download_url', {});

/** The build architecture ("x86_64"). */
export const invokeGetArch = () => invoke<string>('get_arch', {});
