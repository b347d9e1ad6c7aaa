import { describe, expect, it } from 'vitest';
import {
  SCREENS,
  bulkFilesLoaded,
  bulkRunEnded,
  cancelBulkRun,
  cancelSingleCompression,
  compressionRule,
  droppedFileRule,
  droppedFilesRule,
  dropErrorRule,
  goHome,
  isBusy,
  loadSingleFile,
  mainArea,
  probeFailedRule,
  retryAfterError,
  showHomeButton,
  singleFileLoaded,
  startBulkRun,
  startSingleCompression,
  type Flow,
  type Screen,
} from './screenFlow';

const at = (screen: Screen, errorMessage: string | null = null): Flow => ({ screen, errorMessage });

describe('the transitions', () => {
  type Row = [Screen, string, (flow: Flow) => Flow, Screen];
  const rows: Row[] = [
    ['loaded', 'Squeeze It!', startSingleCompression, 'compressing'],
    ['compressing', 'a result', (f) => compressionRule(f, true, null), 'done'],
    ['compressing', 'a compression error', (f) => compressionRule(f, false, 'x'), 'error'],
    ['compressing', 'Cancel', cancelSingleCompression, 'loaded'],
    ['error', 'Try Again with a video held', () => retryAfterError(true), 'loaded'],
    ['error', 'Try Again with none held', () => retryAfterError(false), 'idle'],
    ['bulk-loaded', 'Squeeze All!', startBulkRun, 'bulk-compressing'],
    ['bulk-compressing', 'the run ending', bulkRunEnded, 'bulk-done'],
    ['bulk-compressing', 'Cancel All', cancelBulkRun, 'bulk-loaded'],
    ['bulk-loaded', 'the cancelled run stopping', bulkRunEnded, 'bulk-done'],
  ];
  const fromAnyScreen: [string, (flow: Flow) => Flow, Screen][] = [
    ['a probe error', (f) => probeFailedRule(f, 'Failed to load video: x'), 'error'],
    ['Start over', goHome, 'idle'],
    ['a bulk load that kept files', (f) => bulkFilesLoaded(f, 2), 'bulk-loaded'],
  ];
  for (const screen of SCREENS) {
    for (const [name, act, to] of fromAnyScreen) rows.push([screen, name, act, to]);
    // The user chose that file, from the drop zone or from the page menu elsewhere.
    if (!isBusy(screen)) rows.push([screen, 'the chosen file probed', singleFileLoaded, 'loaded']);
  }

  it.each(rows)('%s, %s: %s', (from, _trigger, act, to) => {
    expect(act(at(from)).screen).toBe(to);
  });

  it.each(
    SCREENS.flatMap((screen) =>
      [
        isBusy(screen) && ['a probed file', singleFileLoaded],
        screen !== 'compressing' && ['a result', (f: Flow) => compressionRule(f, true, null)],
        screen !== 'compressing' && [
          'a compression error',
          (f: Flow) => compressionRule(f, false, 'Compression failed: x'),
        ],
        !['bulk-compressing', 'bulk-loaded'].includes(screen) && [
          'a bulk run ending',
          bulkRunEnded,
        ],
        ['a bulk load that kept nothing', (f: Flow) => bulkFilesLoaded(f, 0)],
      ]
        .filter((row): row is [string, (f: Flow) => Flow] => row !== false)
        .map(([name, act]) => [screen, name, act] as const),
    ),
  )('%s stays on %s', (from, _trigger, act) => {
    const flow = at(from, 'kept');
    expect(act(flow)).toEqual(flow);
  });
});

describe('the error message', () => {
  it('is set by a failed probe or compression and cleared by a load, Try Again and Start over', () => {
    expect(probeFailedRule(at('loaded'), 'Failed to load video: bad')).toEqual(
      at('error', 'Failed to load video: bad'),
    );
    expect(compressionRule(at('compressing'), false, 'Compression failed: x')).toEqual(
      at('error', 'Compression failed: x'),
    );
    const failed = at('error', 'Compression failed: x');
    expect(loadSingleFile(failed)).toEqual(at('error'));
    expect(singleFileLoaded(failed)).toEqual(at('loaded'));
    expect(retryAfterError(true)).toEqual(at('loaded'));
    expect(goHome()).toEqual(at('idle'));
  });

  it('a result wins over an error that came with it', () => {
    expect(compressionRule(at('compressing'), true, 'late')).toEqual(at('done'));
  });
});

describe('the drop rules', () => {
  it.each(SCREENS)('on %s a drop waits unless the screen is idle', (screen) => {
    const expected = screen === 'idle' ? 'single' : 'none';
    expect(droppedFileRule(screen, '/v/a.mp4').kind).toBe(expected);
    expect(droppedFilesRule(screen, ['/v/a.mp4', '/v/b.mp4']).kind).toBe(
      screen === 'idle' ? 'bulk' : 'none',
    );
  });

  it('nothing dropped does nothing, and a drop error is reported', () => {
    expect(droppedFileRule('idle', null).kind).toBe('none');
    expect(droppedFilesRule('idle', []).kind).toBe('none');
    expect(dropErrorRule(null).kind).toBe('none');
    expect(dropErrorRule('Unsupported file type: .txt')).toEqual({
      kind: 'error',
      message: 'Unsupported file type: .txt',
    });
  });
});

describe('the main area', () => {
  const none = { isLoading: false, hasVideo: false, hasResult: false };
  const held = { isLoading: false, hasVideo: true, hasResult: true };

  it.each([
    ['idle', none, 'drop-zone'],
    ['loaded', held, 'workspace'],
    ['loaded', none, 'empty'],
    ['compressing', none, 'progress'],
    ['done', held, 'result'],
    ['done', none, 'empty'],
    ['bulk-loaded', none, 'bulk-panel'],
    ['bulk-compressing', none, 'bulk-progress'],
    ['bulk-done', none, 'bulk-result'],
    ['error', none, 'error-panel'],
  ] as const)('%s shows %s', (screen, shown, area) => {
    expect(mainArea(screen, shown)).toBe(area);
  });

  it.each(SCREENS)('a running probe shows the analysing indicator over %s', (screen) => {
    expect(mainArea(screen, { ...held, isLoading: true })).toBe('analysing');
  });

  it.each(SCREENS)('on %s the home button and the busy menu follow the running job', (screen) => {
    const busy = screen === 'compressing' || screen === 'bulk-compressing';
    expect(isBusy(screen)).toBe(busy);
    expect(showHomeButton(screen)).toBe(!busy && screen !== 'idle');
  });
});
