import { describe, expect, it } from 'vitest';
import {
  SCREENS,
  bulkFilesLoaded,
  bulkListedRule,
  bulkRunEnded,
  bulkSetOpen,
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
  readsBesideScreen,
  retryAfterError,
  showHomeButton,
  singleFileLoaded,
  startBulkRun,
  startBulkSet,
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
    ['idle', 'a bulk load that kept files', (f) => bulkFilesLoaded(f, 2), 'bulk-loaded'],
    ['idle', 'a first file read of a set', (f) => bulkListedRule(f, true, true), 'bulk-loaded'],
  ];
  const fromAnyScreen: [string, (flow: Flow) => Flow, Screen][] = [
    ['a probe error', (f) => probeFailedRule(f, 'Failed to load video: x'), 'error'],
    ['Start over', goHome, 'idle'],
    ['a fresh bulk set', startBulkSet, 'idle'],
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
        // Answers of a set read on the drop zone move no one who left it.
        screen !== 'idle' && ['a bulk load that kept files', (f: Flow) => bulkFilesLoaded(f, 2)],
        screen !== 'idle' && ['a first file read', (f: Flow) => bulkListedRule(f, true, true)],
        ['a set read with nothing listed yet', (f: Flow) => bulkListedRule(f, true, false)],
        ['files listed with nothing being read', (f: Flow) => bulkListedRule(f, false, true)],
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
  // Where a drop goes, by screen and whether a bulk set is being read: the drop zone takes
  // it alone, an open bulk set takes it in, every other screen keeps it waiting.
  it.each(
    SCREENS.flatMap((screen) =>
      [false, true].map((reading) => {
        const open = screen === 'bulk-loaded' || (screen === 'idle' && reading);
        const alone = screen === 'idle' && !reading;
        return [
          screen,
          reading,
          open ? 'join' : alone ? 'single' : 'none',
          open ? 'join' : alone ? 'bulk' : 'none',
        ] as const;
      }),
    ),
  )('on %s, a bulk set read: %s, one file: %s, several: %s', (screen, reading, one, several) => {
    expect(bulkSetOpen(screen, reading)).toBe(one === 'join');
    expect(droppedFileRule(screen, '/v/a.mp4', reading).kind).toBe(one);
    expect(droppedFilesRule(screen, ['/v/a.mp4', '/v/b.mp4'], reading).kind).toBe(several);
  });

  it.each<[Screen, boolean]>([
    ['idle', false],
    ['loaded', true],
    ['done', true],
    ['error', true],
    // These show the bulk store that a fresh set replaces.
    ['bulk-loaded', false],
    ['bulk-done', false],
  ])('a fresh set chosen on %s is read beside it: %s', (screen, beside) => {
    expect(readsBesideScreen(screen)).toBe(beside);
  });

  it('nothing dropped does nothing, and a drop error is reported', () => {
    expect(droppedFileRule('idle', null).kind).toBe('none');
    expect(droppedFilesRule('idle', []).kind).toBe('none');
    expect(droppedFilesRule('bulk-loaded', [], true).kind).toBe('none');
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
