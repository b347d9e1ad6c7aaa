import { describe, expect, it, vi } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { deferred, setUpStoreTests, type Deferred } from '../testing/storeTests';
import type { CompressResult, CompressSettings, CropRect, VideoInfo } from '../lib/types';
import { videoInfo } from '../testing/videoInfo';
import { toastStore } from './toast.svelte';
import { BulkStore } from './bulk.svelte';
import { RUN_OPTIONS } from '../testing/bulkItems';

const PROGRESS = 'compress-progress';

function info(path: string, width = 1920, height = 1080): VideoInfo {
  const fileName = path.slice(path.lastIndexOf('/') + 1);
  // prettier-ignore
  return videoInfo({ width, height, duration: 10, fps: 30, fileSize: 5_000_000, filePath: path,
                     fileName });
}

const options = RUN_OPTIONS;

interface Native {
  probes: Map<string, Deferred<VideoInfo>>;
  jobs: { settings: CompressSettings; answer: Deferred<CompressResult> }[];
  crops: Deferred<CropRect>[];
  existing: Set<string>;
  cancel: ReturnType<typeof vi.fn<() => Promise<unknown>>>;
}

/**
 * Routes each command: probes answer at once with `sizes` (a missing path fails) unless
 * `holdProbes`, jobs and crop detections stay open until the test settles them.
 */
function nativeSide({
  sizes = {} as Record<string, [number, number]>,
  holdProbes = false,
} = {}): Native {
  const native: Native = {
    probes: new Map(),
    jobs: [],
    crops: [],
    existing: new Set(),
    cancel: vi.fn<() => Promise<unknown>>(async () => null),
  };
  bridge.invoke.mockImplementation(async (cmd, args = {}) => {
    switch (cmd) {
      case 'probe_video': {
        const path = args.path as string;
        if (holdProbes) {
          native.probes.set(path, deferred<VideoInfo>());
          return native.probes.get(path)!.promise;
        }
        if (!(path in sizes)) throw 'No video stream found';
        return info(path, ...sizes[path]);
      }
      case 'compress_video': {
        const answer = deferred<CompressResult>();
        native.jobs.push({ settings: args.settings as CompressSettings, answer });
        return answer.promise;
      }
      case 'detect_crop':
        native.crops.push(deferred<CropRect>());
        return native.crops.at(-1)!.promise;
      case 'plugin:fs|exists':
        return native.existing.has(args.path as string);
      case 'cancel_compression':
        return native.cancel();
      default:
        return null;
    }
  });
  return native;
}

const resultFor = (settings: CompressSettings, inputSize: number, outputSize: number) => ({
  outputPath: settings.outputPath,
  posterPath: settings.outputPath.replace('.mp4', '-poster.png'),
  inputSize,
  outputSize,
  duration: 1,
});

/** Lets every pending await run. */
const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

const statuses = (store: BulkStore) => store.files.map((item) => [item.fileName, item.status]);

const events = () =>
  bridge.invoke.mock.calls
    .filter(([cmd]) => cmd === 'plugin:analytics|track_event')
    .map(([, args]) => [args?.name, args?.props]);

const reports = (logged: ReturnType<typeof setUpStoreTests>) =>
  logged.error.mock.calls.filter(([label]) => label === '[Rollbar] (disabled)').map((c) => c[2]);

const logged = setUpStoreTests({ analyticsEnabled: true });

async function loaded(paths: Record<string, [number, number]>, folder = '/out') {
  const native = nativeSide({ sizes: paths });
  const store = new BulkStore();
  await store.addFiles(Object.keys(paths));
  store.setOutputFolder(folder);
  return { native, store };
}

describe('bulkStore.addFiles', () => {
  it('skips repeats with one warning each and adds other spellings of a path', async () => {
    nativeSide({ sizes: { '/v/a.mp4': [640, 360], '/v/./a.mp4': [640, 360], '/v/b.mov': [1, 1] } });
    toastStore.clear();
    const store = new BulkStore();
    await store.addFiles(['/v/a.mp4', '/v/a.mp4', '/v/./a.mp4']);
    await store.addFiles(['/v/b.mov', '/v/a.mp4']);

    expect(store.files.map((item) => item.inputPath)).toEqual([
      '/v/a.mp4',
      '/v/./a.mp4',
      '/v/b.mov',
    ]);
    expect(toastStore.toasts.map((toast) => [toast.type, toast.message])).toEqual([
      ['warning', '"a.mp4" is already in the list.'],
      ['warning', '"a.mp4" is already in the list.'],
    ]);
  });

  it('lists new items at once, probes them in parallel and names a failed probe at the end', async () => {
    const native = nativeSide({ holdProbes: true });
    toastStore.clear();
    const store = new BulkStore();
    let done = false;
    const adding = store
      .addFiles(['/v/one.mp4', 'C:\\v\\two.mkv', '/v/notes.mp4'])
      .then(() => (done = true));

    expect(statuses(store)).toEqual([
      ['one.mp4', 'probing'],
      ['two.mkv', 'probing'],
      ['notes.mp4', 'probing'],
    ]);
    await settle();
    expect([...native.probes.keys()]).toEqual(['/v/one.mp4', 'C:\\v\\two.mkv', '/v/notes.mp4']);

    native.probes.get('/v/notes.mp4')!.reject('No video stream found');
    native.probes.get('/v/one.mp4')!.resolve(info('/v/one.mp4'));
    await settle();
    expect(statuses(store)).toEqual([
      ['one.mp4', 'waiting'],
      ['two.mkv', 'probing'],
    ]);
    expect(done).toBe(false);

    native.probes.get('C:\\v\\two.mkv')!.resolve(info('C:\\v\\two.mkv'));
    await adding;
    expect(store.files[1]).toMatchObject({ status: 'waiting', meta: info('C:\\v\\two.mkv') });
    // Counted as one, whichever form the language takes for it.
    expect(toastStore.toasts.map((t) => [t.type, t.message.replace(/^1 files? /, '')])).toEqual([
      ['warning', 'could not be read: notes.mp4'],
    ]);
    expect(reports(logged)).toEqual([]);
  });

  it('counts the files read; a row removed unread, or a cleared list, is not waited for', async () => {
    const native = nativeSide({ holdProbes: true });
    toastStore.clear();
    const store = new BulkStore();
    const read = () => [store.readDone, store.readTotal, store.isReading];
    void store.addFiles(['/v/a.mp4', '/v/b.mp4', '/v/c.mp4', '/v/d.mp4']);
    await settle();
    expect(read()).toEqual([0, 4, true]);
    native.probes.get('/v/a.mp4')!.resolve(info('/v/a.mp4'));
    await settle();
    store.removeFile(store.files[1].id);
    expect(read()).toEqual([2, 4, true]);
    // The answer for the removed row brings nothing back, nor counts twice.
    native.probes.get('/v/b.mp4')!.resolve(info('/v/b.mp4'));
    native.probes.get('/v/c.mp4')!.reject('No video stream found');
    await settle();
    expect([statuses(store), read()]).toEqual([
      [
        ['a.mp4', 'waiting'],
        ['d.mp4', 'probing'],
      ],
      [3, 4, true],
    ]);
    native.probes.get('/v/d.mp4')!.reject('No video stream found');
    await settle();
    expect(read()).toEqual([0, 0, false]);
    expect(toastStore.toasts.map((t) => t.message)).toEqual([
      '2 files could not be read: c.mp4 and d.mp4',
    ]);

    toastStore.clear();
    void store.addFiles(['/v/e.mp4', '/v/f.mp4']);
    await settle();
    native.probes.get('/v/e.mp4')!.reject('No video stream found');
    await settle();
    store.clearAll();
    expect(read()).toEqual([0, 0, false]);
    native.probes.get('/v/f.mp4')!.reject('No video stream found');
    await settle();
    expect(toastStore.toasts).toEqual([]);
  });

  it('names the unread files in a notice that stays long enough to read them, then goes', async () => {
    const read = ['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((name) => `/v/${name}.mp4`);
    const unread = [
      '/v/a first long name of a file from the camera.mp4',
      '/v/a second long name of a file from the camera.mp4',
      '/v/a third long name of a file from the camera.mp4',
    ];
    nativeSide({ sizes: Object.fromEntries(read.map((path) => [path, [640, 360]])) });
    toastStore.clear();
    vi.useFakeTimers();
    try {
      const store = new BulkStore();
      await store.addFiles([...read, '/v/fake.mp4']);
      const [one] = toastStore.toasts;
      expect(one).toMatchObject({ type: 'warning', message: '1 file could not be read: fake.mp4' });
      await vi.advanceTimersByTimeAsync(4999);
      expect(toastStore.toasts).toEqual([one]);
      await vi.advanceTimersByTimeAsync(1);
      expect(toastStore.toasts).toEqual([]);

      await store.addFiles(unread);
      const [three] = toastStore.toasts;
      expect(three.message).toMatch(/^3 files could not be read: a first long name/);
      expect(three.autoDismiss).toBeGreaterThan(one.autoDismiss);
      await vi.advanceTimersByTimeAsync(three.autoDismiss - 1);
      expect(toastStore.toasts).toEqual([three]);
      await vi.advanceTimersByTimeAsync(1);
      expect(toastStore.toasts).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('names its set to every probe and drops the ones still waiting when the set is left', async () => {
    const native = nativeSide({ holdProbes: true });
    const store = new BulkStore();
    void store.addFiles(['/v/a.mp4', '/v/b.mp4']);
    const probeSets = () =>
      bridge.invoke.mock.calls.filter(([cmd]) => cmd === 'probe_video').map(([, a]) => a!.set);
    const drops = () =>
      bridge.invoke.mock.calls.filter(([cmd]) => cmd === 'drop_probes').map(([, a]) => a!.set);
    const [first] = probeSets();
    expect(probeSets()).toEqual([first, first]);
    expect(first).toMatch(/^bulk-set-\d+$/);

    store.reset();
    expect(drops()).toEqual([first]);
    native.probes.get('/v/a.mp4')!.reject('Probe not run: the files it was asked for were closed');
    native.probes.get('/v/b.mp4')!.resolve(info('/v/b.mp4'));
    await settle();
    expect(store.files).toEqual([]);

    void store.addFiles(['/v/c.mp4']);
    const second = probeSets()[2];
    expect(second).not.toBe(first);
    store.clearAll();
    expect(drops()).toEqual([first, second]);

    // A set whose probes have all answered has nothing to drop.
    void store.addFiles(['/v/d.mp4']);
    native.probes.get('/v/d.mp4')!.resolve(info('/v/d.mp4'));
    await settle();
    store.reset();
    expect(drops()).toEqual([first, second]);
  });

  it('numbers items page-wide, also across reset', async () => {
    nativeSide({ sizes: { '/v/a.mp4': [1, 1], '/v/b.mp4': [1, 1], '/v/c.mp4': [1, 1] } });
    const store = new BulkStore();
    await store.addFiles(['/v/a.mp4', '/v/b.mp4']);
    const [first, second] = store.files.map((item) => Number(item.id.replace('bulk-', '')));
    expect(store.files[0].id).toMatch(/^bulk-\d+$/);
    expect(second).toBe(first + 1);

    store.reset();
    await store.addFiles(['/v/c.mp4']);
    expect(store.files[0].id).toBe(`bulk-${second + 1}`);
  });
});

describe('bulkStore.startAll', () => {
  it('sends each file with the run options, the width rule and a free output name', async () => {
    const { native, store } = await loaded({
      '/a/clip.mov': [1920, 1080],
      '/b/clip.mov': [640, 360],
      '/a/taken.mp4': [1280, 720],
    });
    native.existing.add('/out/taken-squeezed.mp4');
    native.existing.add('/out/taken-squeezed-2-poster.png');
    // What an earlier run stopped by a crash left: its name says it is no result.
    native.existing.add('/out/clip-squeezed.partial-k3x9qa.mp4');
    const run = store.startAll({ ...options, width: 1280, crf: 30, keepAudio: false });

    for (let i = 0; i < 3; i++) {
      await settle();
      const { settings, answer } = native.jobs[i];
      answer.resolve(resultFor(settings, 1000, 400));
    }
    await run;

    expect(native.jobs[0].settings).toEqual({
      inputPath: '/a/clip.mov',
      outputPath: '/out/clip-squeezed.mp4',
      width: 1280,
      crf: 30,
      preset: 'slow',
      keepAudio: false,
      audioBitrate: '128k',
      maxFps: 0,
      trimStart: 0,
      trimEnd: 0,
      cropW: 0,
      cropH: 0,
      cropX: 0,
      cropY: 0,
      watermarkPath: '',
      watermarkPosition: '',
      watermarkOpacity: 0,
      watermarkScale: 0,
    });
    expect(native.jobs.map((job) => [job.settings.outputPath, job.settings.width])).toEqual([
      ['/out/clip-squeezed.mp4', 1280],
      // Same base name from another folder: never the first one's output.
      ['/out/clip-squeezed-2.mp4', 640],
      // The plain name exists, the next one's poster does.
      ['/out/taken-squeezed-3.mp4', 1280],
    ]);
    expect(store.completedFiles).toBe(3);
    expect(store.totalSaved).toBe(1800);
    expect(store.isCompressing).toBe(false);
    expect(store.currentIndex).toBe(-1);
  });

  it('cuts the no-limit width to each source and joins a folder given with a trailing separator', async () => {
    const { native, store } = await loaded({ '/v/wide.mp4': [3840, 2160] }, 'C:\\Out\\');
    const run = store.startAll(options);
    await settle();
    expect(native.jobs[0].settings).toMatchObject({
      width: 3840,
      outputPath: 'C:\\Out/wide-squeezed.mp4',
    });
    native.jobs[0].answer.resolve(resultFor(native.jobs[0].settings, 1, 1));
    await run;
  });

  it.each([
    ['the full frame', { w: 1920, h: 1080, x: 0, y: 0 }, [0, 0, 0, 0]],
    ["the detector's rounding only", { w: 1920, h: 1072, x: 0, y: 4 }, [0, 0, 0, 0]],
    ['letterbox bars', { w: 1920, h: 800, x: 0, y: 140 }, [1920, 800, 0, 140]],
    ['pillarbox bars', { w: 1440, h: 1080, x: 240, y: 0 }, [1440, 1080, 240, 0]],
    ['a failed detection', 'No crop detected', [0, 0, 0, 0]],
  ])('letterbox removal with %s', async (_name, answer, crop) => {
    const { native, store } = await loaded({ '/v/film.mp4': [1920, 1080] });
    const run = store.startAll({ ...options, autoCrop: true });
    await settle();
    if (typeof answer === 'string') native.crops[0].reject(answer);
    else native.crops[0].resolve(answer);
    await settle();
    const { settings } = native.jobs[0];
    expect([settings.cropW, settings.cropH, settings.cropX, settings.cropY]).toEqual(crop);
    native.jobs[0].answer.resolve(resultFor(settings, 1, 1));
    await run;
    expect(store.files[0].status).toBe('done');
  });

  it('reports a failed file, goes on, shows progress and sends the counts at the end', async () => {
    const { native, store } = await loaded({
      '/v/broken.mp4': [640, 360],
      '/v/good.mp4': [640, 360],
    });
    const run = store.startAll(options);
    await settle();
    native.jobs[0].answer.reject('FFmpeg failed with exit code: 1');
    await settle();
    expect(store.currentIndex).toBe(1);
    bridge.emit(PROGRESS, {
      percent: 41.6,
      currentTime: 1,
      fps: 30,
      speed: '1x',
      estimatedSize: 9,
    });
    expect(store.files[1]).toMatchObject({ status: 'compressing', progress: 42 });
    expect([store.completedFiles, store.errorFiles]).toEqual([0, 1]);

    native.jobs[1].answer.resolve(resultFor(native.jobs[1].settings, 900, 1000));
    await run;
    expect(store.files.map((item) => [item.status, item.error, item.progress])).toEqual([
      ['error', 'FFmpeg failed with exit code: 1', 0],
      ['done', null, 100],
    ]);
    // Grown outputs give a negative saving.
    expect(store.totalSaved).toBe(-100);
    expect(reports(logged)).toEqual([{ context: 'bulkCompress', file: 'broken.mp4' }]);
    expect(bridge.subscriberCount(PROGRESS)).toBe(0);
    expect(events()).toEqual([
      ['compression_completed', { mode: 'bulk', total: '2', completed: '1', errors: '1' }],
    ]);
  });

  it('stops at a cancel during encoding: the file ends as cancelled, not failed, the rest keep waiting', async () => {
    const { native, store } = await loaded({ '/v/1.mp4': [64, 64], '/v/2.mp4': [64, 64] });
    const run = store.startAll(options);
    await settle();
    await store.cancelAll();
    expect(native.cancel).toHaveBeenCalledOnce();
    native.jobs[0].answer.reject('Cancelled');
    await run;

    expect(native.jobs).toHaveLength(1);
    expect(store.files.map((item) => [item.status, item.error])).toEqual([
      ['cancelled', 'Cancelled'],
      ['waiting', null],
    ]);
    expect([store.runCancelled, store.errorFiles]).toEqual([true, 0]);
    expect(reports(logged)).toEqual([]);
    expect(events()).toEqual([
      ['compression_completed', { mode: 'bulk', total: '2', completed: '0', errors: '0' }],
    ]);
  });

  it('a Cancel All during a later file asks once, and progress after it asks no more', async () => {
    const { native, store } = await loaded({ '/v/1.mp4': [64, 64], '/v/2.mp4': [64, 64] });
    const run = store.startAll(options);
    await settle();
    native.jobs[0].answer.resolve(resultFor(native.jobs[0].settings, 2, 1));
    await settle();
    expect(native.jobs).toHaveLength(2);
    await store.cancelAll();
    bridge.emit(PROGRESS, { percent: 4 });
    expect(native.cancel).toHaveBeenCalledOnce();
    native.jobs[1].answer.reject('Cancelled');
    await run;
    expect(statuses(store)).toEqual([
      ['1.mp4', 'done'],
      ['2.mp4', 'cancelled'],
    ]);
    expect(store.runCancelled).toBe(true);
  });

  it('a run whose cancel came between two files is marked cancelled, one that ended is not', async () => {
    const { native, store } = await loaded({ '/v/1.mp4': [64, 64], '/v/2.mp4': [64, 64] });
    const run = store.startAll(options);
    await settle();
    native.jobs[0].answer.resolve(resultFor(native.jobs[0].settings, 2, 1));
    void store.cancelAll();
    await run;
    expect(native.jobs).toHaveLength(1);
    expect(statuses(store)).toEqual([
      ['1.mp4', 'done'],
      ['2.mp4', 'waiting'],
    ]);
    expect(store.runCancelled).toBe(true);

    const again = store.startAll(options);
    expect(store.runCancelled).toBe(false);
    await settle();
    for (const job of [1, 2]) {
      native.jobs[job].answer.resolve(resultFor(native.jobs[job].settings, 2, 1));
      await settle();
    }
    await again;
    expect(store.completedFiles).toBe(2);
    expect(store.runCancelled).toBe(false);
  });

  it('does not start the file whose letterbox detection a cancel came during', async () => {
    const { native, store } = await loaded({ '/v/1.mp4': [64, 64], '/v/2.mp4': [64, 64] });
    native.cancel.mockRejectedValueOnce('nothing to cancel');
    const run = store.startAll({ ...options, autoCrop: true });
    await settle();
    await store.cancelAll();
    native.crops[0].resolve({ w: 64, h: 40, x: 0, y: 12 });
    await run;

    expect(native.jobs).toEqual([]);
    expect(statuses(store)).toEqual([
      ['1.mp4', 'cancelled'],
      ['2.mp4', 'waiting'],
    ]);
  });

  it('skips a file removed during the run and one still being probed', async () => {
    const native = nativeSide({ holdProbes: true });
    const store = new BulkStore();
    const adding = store.addFiles(['/v/1.mp4', '/v/2.mp4', '/v/3.mp4', '/v/4.mp4']);
    await settle();
    for (const path of ['/v/1.mp4', '/v/2.mp4', '/v/4.mp4'])
      native.probes.get(path)!.resolve(info(path));
    await settle();
    store.setOutputFolder('/out');
    const run = store.startAll(options);
    await settle();
    store.removeFile(store.files[1].id);
    native.jobs[0].answer.resolve(resultFor(native.jobs[0].settings, 1, 1));
    await settle();
    // 3.mp4 is still probing, so the run goes on to 4.mp4 and 3.mp4 keeps waiting.
    expect(native.jobs.map((job) => job.settings.inputPath)).toEqual(['/v/1.mp4', '/v/4.mp4']);
    expect(statuses(store)[1]).toEqual(['3.mp4', 'waiting']);
    native.probes.get('/v/3.mp4')!.resolve(info('/v/3.mp4'));
    native.jobs[1].answer.resolve(resultFor(native.jobs[1].settings, 1, 1));
    await Promise.all([run, adding]);
    expect(statuses(store)).toEqual([
      ['1.mp4', 'done'],
      ['3.mp4', 'waiting'],
      ['4.mp4', 'done'],
    ]);
  });

  it('runs once at a time, and not without a folder or files', async () => {
    const { native, store } = await loaded({ '/v/1.mp4': [64, 64] });
    const run = store.startAll(options);
    await settle();
    await store.startAll(options);
    expect(native.jobs).toHaveLength(1);
    native.jobs[0].answer.resolve(resultFor(native.jobs[0].settings, 1, 1));
    await run;

    const empty = new BulkStore();
    empty.setOutputFolder('/out');
    await empty.startAll(options);
    const noFolder = (await loaded({ '/v/2.mp4': [64, 64] }, '')).store;
    await noFolder.startAll(options);
    expect(native.jobs).toHaveLength(1);
    expect(events()).toHaveLength(1);
  });

  it('leaves a new set alone when a run from before a reset ends', async () => {
    const { native, store } = await loaded({ '/v/old.mp4': [64, 64] });
    const run = store.startAll(options);
    await settle();
    store.reset();
    expect([store.isCompressing, store.outputFolder, store.currentIndex]).toEqual([
      false,
      null,
      -1,
    ]);
    await store.addFiles(['/v/old.mp4']);
    native.jobs[0].answer.resolve(resultFor(native.jobs[0].settings, 1, 1));
    await run;
    expect(statuses(store)).toEqual([['old.mp4', 'waiting']]);
    expect([store.isCompressing, store.outputFolder]).toEqual([false, null]);
  });
});
