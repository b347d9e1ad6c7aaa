import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { deferred, setUpStoreTests, type Deferred } from '../testing/storeTests';
import type { CompressResult, CompressSettings, VideoInfo } from '../lib/types';
import { videoInfo } from '../testing/videoInfo';
import { CompressionStore } from './compression.svelte';
import { DragDropStore } from './dragDrop.svelte';
import { EditorStore } from './editor.svelte';
import { ProbeStore } from './probe.svelte';
import { BulkStore } from './bulk.svelte';
import { RUN_OPTIONS } from '../testing/bulkItems';
import { ScreenStore } from './screen.svelte';
import { ToastStore, readingTime, toastStore } from './toast.svelte';

setUpStoreTests({ analyticsEnabled: false });

const DROP = 'shell:drag-drop';
const NO_STREAM = 'No video stream found';

const video = (path: string): VideoInfo =>
  videoInfo({
    width: 640,
    height: 360,
    duration: 4,
    fps: 25,
    bitrate: 800,
    fileSize: 400_000,
    filePath: path,
    fileName: path.split('/').pop()!,
  });

const settingsFor = (path: string): CompressSettings => ({
  inputPath: path,
  outputPath: path.replace('.mp4', '-squeezed.mp4'),
  width: 640,
  crf: 23,
  preset: 'slow',
  keepAudio: true,
  audioBitrate: '128k',
  maxFps: 0,
  trimStart: 1,
  trimEnd: 3,
  cropW: 320,
  cropH: 240,
  cropX: 0,
  cropY: 0,
  watermarkPath: '',
  watermarkPosition: 'bottom-right',
  watermarkOpacity: 0.8,
  watermarkScale: 0.15,
});

let job: Deferred<CompressResult>;
/** Probes that answer only when the test settles them. */
const held = new Map<string, Deferred<VideoInfo>>();
const hold = (...paths: string[]) => paths.forEach((path) => held.set(path, deferred()));
const answer = (path: string) => held.get(path)!.resolve(video(path));
let stores: {
  probe: ProbeStore;
  compression: CompressionStore;
  dragDrop: DragDropStore;
  editor: EditorStore;
  bulk: BulkStore;
  toast: ToastStore;
};
let screen: ScreenStore;
let stop: () => void;

beforeEach(async () => {
  bridge.invoke.mockImplementation(async (cmd, args) => {
    if (cmd === 'probe_video') {
      const path = String(args?.path);
      if (held.has(path)) return held.get(path)!.promise;
      if (path.includes('bad')) throw NO_STREAM;
      return video(path);
    }
    if (cmd === 'compress_video') return (job = deferred<CompressResult>()).promise;
    if (cmd === 'cancel_compression') return null;
    if (cmd === 'plugin:fs|exists') return false;
    throw 'not needed here';
  });
  stores = {
    probe: new ProbeStore(),
    compression: new CompressionStore(),
    dragDrop: new DragDropStore(),
    editor: new EditorStore(),
    bulk: new BulkStore(),
    toast: new ToastStore(),
  };
  await stores.dragDrop.init();
  screen = new ScreenStore(stores);
  stop = screen.watch();
});

afterEach(() => {
  stop();
  stores.toast.clear();
  // The bulk store shows its toasts in the page's own.
  toastStore.clear();
  held.clear();
});

const dropped = (...paths: string[]) =>
  bridge.emit(DROP, { type: 'drop', paths, position: { x: 1, y: 1 } });

/** Lets the probes and commands answer and the rules react. */
async function settled() {
  for (let i = 0; i < 5; i++) {
    await new Promise((resolve) => setTimeout(resolve));
    flushSync();
  }
}

const bulkOptions = RUN_OPTIONS;

const done = (path: string): CompressResult => ({
  outputPath: path,
  posterPath: '',
  outputSize: 1,
  inputSize: 2,
  duration: 1,
});

async function onWorkspace(path = '/v/a.mp4') {
  dropped(path);
  await settled();
  expect(screen.screen).toBe('loaded');
  expect(stores.probe.videoMeta?.filePath).toBe(path);
}

async function onResult() {
  await onWorkspace();
  screen.startSingleCompression(settingsFor('/v/a.mp4'));
  await settled();
  job.resolve(done('/v/a-squeezed.mp4'));
  await settled();
  expect(screen.screen).toBe('done');
}

describe('drops', () => {
  it('one dropped file opens the workspace, several give bulk mode', async () => {
    await onWorkspace('/v/a.mp4');
    screen.goHome();
    dropped('/v/b.mp4', '/v/c.mov', '/v/notes.txt');
    await settled();
    expect(screen.screen).toBe('bulk-loaded');
    expect(stores.bulk.files.map((item) => item.fileName)).toEqual(['b.mp4', 'c.mov']);
  });

  it('a drop that holds no video shows one error toast and leaves the screen', async () => {
    dropped('/v/a.txt', '/v/b.txt', '/v/c.txt', '/v/d.txt', '/v/e.txt');
    await settled();
    expect(stores.toast.toasts.map((t) => [t.type, t.message])).toEqual([
      ['error', expect.stringMatching(/^Unsupported file type: \.txt\./)],
    ]);
    expect(stores.dragDrop.error).toBeNull();
    expect(screen.screen).toBe('idle');
  });

  it('a bulk load whose probes all fail leaves the drop zone and names the files', async () => {
    dropped('/v/bad1.mp4', '/v/bad2.mp4');
    await settled();
    expect(screen.screen).toBe('idle');
    expect(screen.errorMessage).toBeNull();
    expect(toastStore.toasts.map((t) => [t.type, t.message])).toEqual([
      ['error', '2 files could not be read: bad1.mp4 and bad2.mp4'],
    ]);
  });

  it('a drop on the result screen waits, and "Squeeze Another" discards it', async () => {
    await onResult();
    dropped('/v/next.mp4');
    await settled();
    expect(screen.screen).toBe('done');
    expect(stores.dragDrop.droppedFile).toBe('/v/next.mp4');
    screen.goHome();
    await settled();
    expect(screen.screen).toBe('idle');
    expect(bridge.invokedCommands().filter((c) => c === 'probe_video')).toHaveLength(1);
  });

  it.each([
    ['"Squeeze Another"', () => job.resolve(done('/v/a-squeezed.mp4')), 'done', false],
    ['a failure and the house button', () => job.reject('Encoder exploded'), 'error', false],
    ['a failure, "Try Again" and the house button', () => job.reject('x'), 'error', true],
  ] as const)(
    'a drop during a compression opens once the drop zone is back, after %s',
    async (_name, end, ended, retry) => {
      await onWorkspace();
      screen.startSingleCompression(settingsFor('/v/a.mp4'));
      dropped('/v/b.mp4');
      await settled();
      expect(screen.screen).toBe('compressing');
      end();
      await settled();
      expect(screen.screen).toBe(ended);
      if (retry) {
        screen.retryAfterError();
        await settled();
        expect(screen.screen).toBe('loaded');
      }
      screen.goHome();
      await settled();
      expect(screen.screen).toBe('loaded');
      expect(stores.probe.videoMeta?.filePath).toBe('/v/b.mp4');
    },
  );

  it('files dropped during a bulk run open once "Squeeze More" leads home', async () => {
    dropped('/v/a.mp4', '/v/b.mp4');
    await settled();
    stores.bulk.setOutputFolder('/out');
    const run = screen.startBulkRun(bulkOptions);
    await settled();
    dropped('/v/c.mp4', '/v/d.mp4');
    job.resolve(done('/out/a.mp4'));
    await settled();
    job.resolve(done('/out/b.mp4'));
    await run;
    expect(screen.screen).toBe('bulk-done');
    screen.goHome();
    await settled();
    expect(screen.screen).toBe('bulk-loaded');
    expect(stores.bulk.files.map((item) => item.fileName)).toEqual(['c.mp4', 'd.mp4']);
  });

  it('"Try Again" after a failed probe takes a drop that waited', async () => {
    dropped('/v/bad.mp4');
    await settled();
    expect(screen.screen).toBe('error');
    expect(screen.errorMessage).toBe(`Failed to load video: ${NO_STREAM}`);
    dropped('/v/good.mp4');
    await settled();
    expect(screen.screen).toBe('error');
    screen.retryAfterError();
    await settled();
    expect(screen.screen).toBe('loaded');
    expect(stores.probe.videoMeta?.filePath).toBe('/v/good.mp4');
    expect(screen.errorMessage).toBeNull();
  });
});

describe('single-file road', () => {
  it('a failed probe while the workspace shows another file: its message, then idle', async () => {
    await onWorkspace('/v/a.mp4');
    void screen.loadSingleFile('/v/bad.mp4');
    await settled();
    expect(screen.screen).toBe('error');
    expect(screen.mainArea).toBe('error-panel');
    expect(screen.errorMessage).toBe(`Failed to load video: ${NO_STREAM}`);
    screen.retryAfterError();
    await settled();
    expect(screen.screen).toBe('idle');
    expect(screen.mainArea).toBe('drop-zone');
  });

  it.each([
    ['the result screen', onResult],
    [
      'the bulk summary',
      async () => {
        dropped('/v/a.mp4', '/v/b.mp4');
        await settled();
        stores.bulk.setOutputFolder('/out');
        const run = screen.startBulkRun(bulkOptions);
        await settled();
        job.resolve(done('/out/a.mp4'));
        await settled();
        job.resolve(done('/out/b.mp4'));
        await run;
        expect(screen.screen).toBe('bulk-done');
      },
    ],
    [
      'the error screen',
      async () => {
        dropped('/v/bad.mp4');
        await settled();
        expect(screen.screen).toBe('error');
      },
    ],
  ])(
    'a file opened from %s opens its workspace, unless Start over came first',
    async (_name, reach) => {
      await reach();
      bridge.invoke.mockClear();
      const probe = deferred<VideoInfo>();
      bridge.invoke.mockImplementationOnce(() => probe.promise);
      void screen.loadSingleFile('/v/late.mp4');
      flushSync();
      expect(screen.mainArea).toBe('analysing');
      screen.goHome();
      probe.resolve(video('/v/late.mp4'));
      await settled();
      expect([screen.screen, screen.mainArea]).toEqual(['idle', 'drop-zone']);
      expect(stores.probe.videoMeta).toBeNull();
      expect(bridge.invokedCommands()).not.toContain('extract_thumbnails');

      await reach();
      await screen.loadSingleFile('/v/chosen.mp4');
      await settled();
      expect([screen.screen, screen.errorMessage]).toEqual(['loaded', null]);
      expect(stores.probe.videoMeta?.filePath).toBe('/v/chosen.mp4');
    },
  );

  it('the analysing indicator stands in for the screen while a probe runs', async () => {
    const probe = deferred<VideoInfo>();
    bridge.invoke.mockImplementationOnce(() => probe.promise);
    const loading = screen.loadSingleFile('/v/slow.mp4');
    flushSync();
    expect(screen.mainArea).toBe('analysing');
    probe.resolve(video('/v/slow.mp4'));
    await loading;
    await settled();
    expect(screen.mainArea).toBe('workspace');
  });

  it('Cancel shows the same workspace at once with its edits, and no error follows', async () => {
    await onWorkspace();
    stores.editor.trimStart = 1;
    stores.editor.cropW = 320;
    screen.startSingleCompression(settingsFor('/v/a.mp4'));
    await settled();
    screen.cancelSingleCompression();
    expect(screen.screen).toBe('loaded');
    job.reject('Cancelled');
    await settled();
    expect(screen.screen).toBe('loaded');
    expect(screen.errorMessage).toBeNull();
    expect(stores.probe.videoMeta?.filePath).toBe('/v/a.mp4');
    expect([stores.editor.trimStart, stores.editor.cropW]).toEqual([1, 320]);
  });

  it.each([
    ['a result', () => job.resolve({ ...({} as CompressResult), outputPath: '/v/x.mp4' })],
    ['a failure', () => job.reject('late failure')],
  ])('%s arriving after a cancel moves nothing', async (_name, arrive) => {
    await onWorkspace();
    screen.startSingleCompression(settingsFor('/v/a.mp4'));
    await settled();
    screen.cancelSingleCompression();
    arrive();
    await settled();
    expect(screen.screen).toBe('loaded');
    expect(screen.errorMessage).toBeNull();
  });

  it('a failed compression leads back to the same file, and a drop error toast is kept', async () => {
    await onWorkspace();
    stores.editor.trimEnd = 2;
    screen.startSingleCompression(settingsFor('/v/a.mp4'));
    await settled();
    job.reject('disk full');
    await settled();
    expect(screen.mainArea).toBe('error-panel');
    dropped('/v/readme.txt');
    await settled();
    expect(stores.toast.toasts).toHaveLength(1);
    screen.retryAfterError();
    await settled();
    expect(screen.mainArea).toBe('workspace');
    expect(stores.editor.trimEnd).toBe(2);
  });
});

describe('bulk road', () => {
  async function running() {
    dropped('/v/a.mp4', '/v/b.mp4');
    await settled();
    stores.bulk.setOutputFolder('/out');
    const run = screen.startBulkRun(bulkOptions);
    expect(screen.screen).toBe('bulk-compressing');
    await settled();
    // Wrapped, since an async function would wait for the run it returns.
    return { run };
  }

  it('the run ending on its own gives the summary', async () => {
    const { run } = await running();
    job.resolve(done('/out/a.mp4'));
    await settled();
    expect(screen.screen).toBe('bulk-compressing');
    job.resolve(done('/out/b.mp4'));
    await run;
    expect(screen.screen).toBe('bulk-done');
    expect(stores.bulk.completedFiles).toBe(2);
  });

  it('Cancel All shows the list at once, then the summary once the run has stopped', async () => {
    const { run } = await running();
    screen.cancelBulkRun();
    expect(screen.screen).toBe('bulk-loaded');
    await settled();
    expect(bridge.invokedCommands()).toContain('cancel_compression');
    job.reject('Cancelled');
    await run;
    expect(screen.screen).toBe('bulk-done');
    expect(stores.bulk.completedFiles).toBe(0);
  });

  it('Cancel All, then Start over before the run has stopped: the drop zone stays', async () => {
    const { run } = await running();
    screen.cancelBulkRun();
    screen.goHome();
    job.reject('Cancelled');
    await run;
    await settled();
    expect(screen.screen).toBe('idle');
    expect(screen.mainArea).toBe('drop-zone');
  });

  it('a cancelled run that stops after the user moved on to a new set leaves that set alone', async () => {
    const { run } = await running();
    const oldJob = job;
    screen.cancelBulkRun();
    screen.goHome();
    dropped('/v/c.mp4', '/v/d.mp4');
    await settled();
    expect(screen.screen).toBe('bulk-loaded');
    oldJob.reject('Cancelled');
    await run;
    await settled();
    expect(screen.screen).toBe('bulk-loaded');
    expect(stores.bulk.files.map((item) => [item.fileName, item.status])).toEqual([
      ['c.mp4', 'waiting'],
      ['d.mp4', 'waiting'],
    ]);
  });
});

describe('bulk sets read on the drop zone', () => {
  const names = () => stores.bulk.files.map((item) => [item.fileName, item.status]);
  const read = () => [stores.bulk.readDone, stores.bulk.readTotal];

  it('counts the files read, and shows the list as soon as one is read', async () => {
    hold('/v/a.mp4', '/v/b.mp4', '/v/c.mp4');
    dropped('/v/a.mp4', '/v/b.mp4', '/v/c.mp4');
    await settled();
    expect([screen.screen, screen.mainArea, read()]).toEqual(['idle', 'drop-zone', [0, 3]]);
    answer('/v/b.mp4');
    await settled();
    expect([screen.screen, read()]).toEqual(['bulk-loaded', [1, 3]]);
    expect(names()).toEqual([
      ['a.mp4', 'probing'],
      ['b.mp4', 'waiting'],
      ['c.mp4', 'probing'],
    ]);
    answer('/v/a.mp4');
    answer('/v/c.mp4');
    await settled();
    expect([stores.bulk.isReading, read()]).toEqual([false, [0, 0]]);
  });

  it('takes files dropped or chosen meanwhile into the same set, and after it too', async () => {
    hold('/v/a.mp4', '/v/b.mp4');
    dropped('/v/a.mp4', '/v/b.mp4');
    await settled();
    dropped('/v/c.mp4');
    await settled();
    void screen.loadBulkFiles(['/v/d.mp4', '/v/b.mp4']);
    screen.loadDropZoneFile('/v/e.mp4');
    await settled();
    expect(screen.screen).toBe('bulk-loaded');
    answer('/v/a.mp4');
    answer('/v/b.mp4');
    await settled();
    dropped('/v/f.mp4', '/v/g.mp4');
    await settled();
    dropped('/v/h.mp4');
    await settled();
    expect(screen.screen).toBe('bulk-loaded');
    expect(stores.bulk.files.map((item) => item.fileName)).toEqual(
      ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'].map((name) => `${name}.mp4`),
    );
    expect(toastStore.toasts.map((t) => t.message)).toEqual(['"b.mp4" is already in the list.']);
  });

  it('names the files it could not read in one toast once the set is read', async () => {
    hold('/v/a.mp4');
    dropped('/v/a.mp4', '/v/bad1.mp4', '/v/bad2.mp4');
    await settled();
    dropped('/v/bad3.mp4', '/v/bad4.mp4', '/v/bad5.mp4');
    await settled();
    expect(toastStore.toasts).toEqual([]);
    answer('/v/a.mp4');
    await settled();
    expect(names()).toEqual([['a.mp4', 'waiting']]);
    // A notice beside the list: it goes by itself once it has been read.
    const message = '5 files could not be read: bad1.mp4, bad2.mp4, bad3.mp4, and 2 more';
    expect(toastStore.toasts.map((t) => [t.type, t.autoDismiss, t.message])).toEqual([
      ['warning', readingTime(message), message],
    ]);
  });

  it('reads a set chosen from the workspace beside it, and leaves it only for files read', async () => {
    await onWorkspace('/v/one.mp4');
    Object.assign(stores.editor, { trimStart: 2, trimEnd: 5, cropW: 320, cropH: 240 });
    void screen.loadBulkFiles(['/v/bad1.mp4', '/v/bad2.mp4']);
    await settled();
    // None could be read: the workspace, its file and its edits stay as they were.
    expect([screen.screen, stores.probe.videoMeta?.fileName]).toEqual(['loaded', 'one.mp4']);
    const { trimStart, trimEnd, cropW, cropH } = stores.editor;
    expect([trimStart, trimEnd, cropW, cropH]).toEqual([2, 5, 320, 240]);
    expect(toastStore.toasts.map((t) => t.message)).toEqual([
      '2 files could not be read: bad1.mp4 and bad2.mp4',
    ]);

    hold('/v/x.mp4', '/v/y.mp4');
    void screen.loadBulkFiles(['/v/x.mp4', '/v/bad3.mp4', '/v/y.mp4']);
    await settled();
    // While the set is read the workspace stays; the list takes over once it is read.
    expect([screen.screen, stores.probe.videoMeta?.fileName]).toEqual(['loaded', 'one.mp4']);
    answer('/v/x.mp4');
    answer('/v/y.mp4');
    await settled();
    expect([screen.screen, stores.probe.videoMeta, stores.editor.trimEnd]).toEqual([
      'bulk-loaded',
      null,
      0,
    ]);
    expect(names()).toEqual([
      ['x.mp4', 'waiting'],
      ['y.mp4', 'waiting'],
    ]);
  });

  it('stays on the result or the error screen when none of a set can be read', async () => {
    await onResult();
    void screen.loadBulkFiles(['/v/bad1.mp4', '/v/bad2.mp4']);
    await settled();
    expect([screen.screen, stores.compression.result?.outputPath]).toEqual([
      'done',
      '/v/a-squeezed.mp4',
    ]);
  });

  it('reads a set chosen from the bulk summary on the drop zone', async () => {
    dropped('/v/a.mp4', '/v/b.mp4');
    await settled();
    stores.bulk.setOutputFolder('/out');
    const run = screen.startBulkRun(bulkOptions);
    await settled();
    job.resolve(done('/out/a.mp4'));
    await settled();
    job.resolve(done('/out/b.mp4'));
    await run;
    expect(screen.screen).toBe('bulk-done');
    hold('/v/x.mp4');
    void screen.loadBulkFiles(['/v/x.mp4', '/v/y.mp4']);
    await settled();
    expect([screen.screen, read()]).toEqual(['bulk-loaded', [1, 2]]);
    answer('/v/x.mp4');
    await settled();
    expect(names()).toEqual([
      ['x.mp4', 'waiting'],
      ['y.mp4', 'waiting'],
    ]);
  });

  it('lets a set left behind move nothing', async () => {
    await onWorkspace('/v/one.mp4');
    hold('/v/x.mp4', '/v/y.mp4');
    void screen.loadBulkFiles(['/v/x.mp4', '/v/y.mp4']);
    await settled();
    void screen.loadSingleFile('/v/z.mp4');
    await settled();
    answer('/v/x.mp4');
    answer('/v/y.mp4');
    await settled();
    expect([screen.screen, stores.probe.videoMeta?.fileName]).toEqual(['loaded', 'z.mp4']);

    hold('/v/p.mp4');
    void screen.loadBulkFiles(['/v/p.mp4', '/v/q.mp4']);
    await settled();
    screen.goHome();
    answer('/v/p.mp4');
    await settled();
    expect([screen.screen, stores.bulk.files, read()]).toEqual(['idle', [], [0, 0]]);
  });
});

describe('Start over', () => {
  it('resets every store and the message before showing the drop zone', async () => {
    await onWorkspace();
    stores.editor.cropW = 100;
    const order: string[] = [];
    for (const name of ['probe', 'compression', 'dragDrop', 'bulk', 'editor'] as const)
      vi.spyOn(stores[name], 'reset').mockImplementation(() => void order.push(name));
    screen.goHome();
    expect(order).toEqual(['probe', 'compression', 'dragDrop', 'bulk', 'editor']);
    expect([screen.screen, screen.errorMessage]).toEqual(['idle', null]);
  });
});
