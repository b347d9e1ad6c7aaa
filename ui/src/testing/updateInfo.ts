// The update check's answers for screen tests.
import type { UpdateInfo } from '../lib/updater';

/** The manifest names the running version: nothing to offer. */
export const UP_TO_DATE: UpdateInfo = {
  updateAvailable: false,
  currentVersion: '1.2.1',
  latestVersion: '1.2.1',
  downloadUrl: '',
  releaseNotes: '',
  releaseDate: '',
};
