// The application page's screen machine as plain functions: what the main area shows, how the
// operations move the screen, and what the transfer rules do with the stores' values. The
// root calls them; it holds the state and performs the side effects they name.

export const SCREENS = [
  'idle',
  'loaded',
  'compressing',
  'done',
  'bulk-loaded',
  'bulk-compressing',
  'bulk-done',
  'error',
] as const;

export type Screen = (typeof SCREENS)[number];

export interface Flow {
  screen: Screen;
  errorMessage: string | null;
}

export const START: Flow = { screen: 'idle', errorMessage: null };

const withScreen = (flow: Flow, screen: Screen): Flow => ({ ...flow, screen });

// Operations. Each takes the flow as it is and answers it as the operation leaves it.

export const loadSingleFile = (flow: Flow): Flow => ({ ...flow, errorMessage: null });

/**
 * The probe of the file the user chose has answered: its workspace opens from any screen
 * but a running job's, since the user asked for that file (from the result, bulk or error
 * screen through the page menu too).
 */
export const singleFileLoaded = (flow: Flow): Flow =>
  isBusy(flow.screen) ? flow : { screen: 'loaded', errorMessage: null };

/**
 * After the bulk store's probes have ended, for a set read on the drop zone: an empty list
 * leaves the drop zone, and a user who moved on stays where they went.
 */
export const bulkFilesLoaded = (flow: Flow, totalFiles: number): Flow =>
  totalFiles > 0 && flow.screen === 'idle' ? withScreen(flow, 'bulk-loaded') : flow;

export const startSingleCompression = (flow: Flow): Flow => withScreen(flow, 'compressing');

export const cancelSingleCompression = (flow: Flow): Flow => withScreen(flow, 'loaded');

export const goHome = (): Flow => START;

export const retryAfterError = (hasVideo: boolean): Flow => ({
  screen: hasVideo ? 'loaded' : 'idle',
  errorMessage: null,
});

export const startBulkRun = (flow: Flow): Flow => withScreen(flow, 'bulk-compressing');

export const cancelBulkRun = (flow: Flow): Flow => withScreen(flow, 'bulk-loaded');

/** A run that ended on its own or after Cancel All; a user who went home stays there. */
export const bulkRunEnded = (flow: Flow): Flow =>
  flow.screen === 'bulk-compressing' || flow.screen === 'bulk-loaded'
    ? withScreen(flow, 'bulk-done')
    : flow;

// Transfer rules. Each reads only the values named in its parameters, so its caller
// evaluates it again exactly when one of them changes.

/** What the root does with the drag-and-drop store's content; `join` adds to the open set. */
export type DropAction =
  | { kind: 'none' }
  | { kind: 'error'; message: string }
  | { kind: 'single' }
  | { kind: 'bulk' }
  | { kind: 'join' };

const NOTHING: DropAction = { kind: 'none' };

/** A drop error wins, since reporting it also discards a drop that waits. */
export const dropErrorRule = (error: string | null): DropAction =>
  error ? { kind: 'error', message: error } : NOTHING;

const JOIN: DropAction = { kind: 'join' };

/** A single drop joins an open bulk set, else it is taken only on the drop zone. */
export const droppedFileRule = (
  screen: Screen,
  droppedFile: string | null,
  bulkReading = false,
): DropAction => {
  if (!droppedFile) return NOTHING;
  if (bulkSetOpen(screen, bulkReading)) return JOIN;
  return screen === 'idle' ? { kind: 'single' } : NOTHING;
};

export const droppedFilesRule = (
  screen: Screen,
  droppedFiles: readonly string[],
  bulkReading = false,
): DropAction => {
  if (droppedFiles.length === 0) return NOTHING;
  if (bulkSetOpen(screen, bulkReading)) return JOIN;
  return screen === 'idle' ? { kind: 'bulk' } : NOTHING;
};

/**
 * A drop that arrives while a job runs waits for the drop zone, through "Start over" too; one
 * made on another screen is discarded by "Start over".
 */
export const dropOutlastsHome = (screenWhenDropped: Screen): boolean => isBusy(screenWhenDropped);

/** A failed probe shows its message whatever the screen was. */
export const probeFailedRule = (flow: Flow, probeError: string | null): Flow =>
  probeError ? { screen: 'error', errorMessage: probeError } : flow;

/** Results and failures count only while the progress view shows: a cancelled job's do not. */
export const compressionRule = (
  flow: Flow,
  hasResult: boolean,
  compressionError: string | null,
): Flow => {
  if (flow.screen !== 'compressing') return flow;
  if (hasResult) return withScreen(flow, 'done');
  if (compressionError) return { screen: 'error', errorMessage: compressionError };
  return flow;
};

// Screen selection.

export type MainArea =
  | 'analysing'
  | 'drop-zone'
  | 'workspace'
  | 'progress'
  | 'result'
  | 'bulk-panel'
  | 'bulk-progress'
  | 'bulk-result'
  | 'error-panel'
  | 'empty';

export interface Shown {
  isLoading: boolean;
  hasVideo: boolean;
  hasResult: boolean;
}

export function mainArea(screen: Screen, shown: Shown): MainArea {
  if (shown.isLoading) return 'analysing';
  switch (screen) {
    case 'idle':
      return 'drop-zone';
    case 'loaded':
      return shown.hasVideo ? 'workspace' : 'empty';
    case 'compressing':
      return 'progress';
    case 'done':
      return shown.hasResult ? 'result' : 'empty';
    case 'bulk-loaded':
      return 'bulk-panel';
    case 'bulk-compressing':
      return 'bulk-progress';
    case 'bulk-done':
      return 'bulk-result';
    case 'error':
      return 'error-panel';
  }
}

/** A running job is left only through its own cancel. */
export const isBusy = (screen: Screen): boolean =>
  screen === 'compressing' || screen === 'bulk-compressing';

export const showHomeButton = (screen: Screen): boolean => screen !== 'idle' && !isBusy(screen);

// Bulk sets read while the user watches: the drop zone counts the files read, the list shows
// from the first one on, and files dropped or chosen meanwhile join the set.

/**
 * A bulk set is open while its list shows, and on the drop zone while its files are read:
 * files dropped or chosen then join it rather than start another.
 */
export const bulkSetOpen = (screen: Screen, reading: boolean): boolean =>
  screen === 'bulk-loaded' || (screen === 'idle' && reading);

/** A fresh set is read on the drop zone, so what showed before is left at once. */
export const startBulkSet = (): Flow => START;

/**
 * Whether a fresh set is read beside the screen that shows, which stays as it was (file,
 * trim, crop and watermark included) until a file of the set has been read. The drop zone
 * reads it in place; the bulk screens show the store the fresh set replaces.
 */
export const readsBesideScreen = (screen: Screen): boolean =>
  screen === 'loaded' || screen === 'done' || screen === 'error';

/** The list of a set read on the drop zone shows as soon as one of its files is read. */
export const bulkListedRule = (flow: Flow, reading: boolean, anyListed: boolean): Flow =>
  flow.screen === 'idle' && reading && anyListed ? withScreen(flow, 'bulk-loaded') : flow;
