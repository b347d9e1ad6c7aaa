// Bulk mode: a list of probed files compressed one after another into one folder.
import { AnalyticsEvent, trackEvent } from '../lib/analytics';
import { fs, listen, type UnlistenFn } from '../lib/bridge';
import {
  COMPRESS_PROGRESS_EVENT,
  invokeCancelCompression,
  invokeCompressVideo,
  invokeDetectCrop,
  invokeDropProbes,
  invokeProbeVideo,
} from '../lib/commands';
import { failureText } from '../lib/errors';
import { fileNameOf } from '../lib/format';
import { NO_EDITS, buildCompressSettings } from '../lib/compressSettings';
import { reportError } from '../lib/errorReporting';
import { folderHints as hintsFor } from '../lib/folderHints';
import { letterboxCrop } from '../lib/letterbox';
import { nameList } from '../lib/nameList';
import { readablePath } from '../lib/pathText';
import { freeOutputPath } from '../lib/outputNames';
import type {
  CompressProgress,
  CompressResult,
  CompressSettings,
  CropRect,
  VideoInfo,
} from '../lib/types';
import { i18n } from '../i18n/i18n.svelte';
import { readingTime, toastStore } from './toast.svelte';
import { CANCELLED } from './compression.svelte';

/** `cancelled`: the file being compressed when Cancel All stopped the run; not a failure. */
export type BulkStatus = 'probing' | 'waiting' | 'compressing' | 'done' | 'error' | 'cancelled';

export interface BulkItem {
  id: string;
  inputPath: string;
  fileName: string;
  status: BulkStatus;
  meta: VideoInfo | null;
  result: CompressResult | null;
  error: string | null;
  progress: number;
}

/** What the bulk panel hands to a run. */
export interface BulkRunOptions {
  crf: number;
  /** The width limit, or 99999 for none. */
  width: number;
  /** The encoder's speed preset. */
  preset: string;
  keepAudio: boolean;
  audioBitrate: string;
  maxFps: number;
  autoCrop: boolean;
}

export const NO_WIDTH_LIMIT = 99999;

// Page-wide and never reset, so an id is not reused by a later bulk set.
let itemCounter = 0;
let setCounter = 0;

/** The files of one bulk set; replaced by `reset`, after which its probes touch nothing. */
interface FileSet {
  /** Names the set's probes to the native side, which drops them once the set is left. */
  id: string;
  /** Items whose probe has not answered and that are still listed. */
  pending: Set<string>;
  unreadable: string[];
}

const freshSet = (): FileSet => ({
  id: `bulk-set-${++setCounter}`,
  pending: new Set(),
  unreadable: [],
});

/** One run of the list; dropped by `reset`, after which it touches nothing. */
interface Run {
  cancelled: boolean;
}

export class BulkStore {
  files = $state.raw<BulkItem[]>([]);
  outputFolder = $state<string | null>(null);
  isCompressing = $state(false);
  currentIndex = $state(-1);
  /** The last run was stopped by Cancel All before it had visited every file. */
  runCancelled = $state(false);

  totalFiles = $derived(this.files.length);
  completedFiles = $derived(this.files.filter((item) => item.status === 'done').length);
  errorFiles = $derived(this.files.filter((item) => item.status === 'error').length);
  totalInputSize = $derived(
    this.files.reduce(
      (sum, item) => sum + (item.status === 'done' ? item.result!.inputSize : 0),
      0,
    ),
  );
  totalOutputSize = $derived(
    this.files.reduce(
      (sum, item) => sum + (item.status === 'done' ? item.result!.outputSize : 0),
      0,
    ),
  );
  totalSaved = $derived(this.totalInputSize - this.totalOutputSize);

  /** Files of the set read (or removed), out of those added, until every one is read. */
  readDone = $state(0);
  readTotal = $state(0);
  isReading = $derived(this.readDone < this.readTotal);

  // Recomputed only when a path comes or goes, not at every change of a row's state.
  #paths = $derived(this.files.map((item) => item.inputPath).join('\n'));
  /** For each row, in list order: as much of its folder as tells same-named files apart. */
  folderHints = $derived(hintsFor(this.#paths === '' ? [] : this.#paths.split('\n')));

  #run: Run | null = null;
  #set: FileSet = freshSet();
  #answers = new Map<string, { item: BulkItem; meta: VideoInfo | null }>();

  /**
   * Adds the paths not yet listed and probes them all at once; completes when every probe has
   * ended. Each row fills in as its probe answers; once every probe of the set has answered,
   * one toast names the files that could not be read.
   */
  async addFiles(paths: string[]): Promise<void> {
    const collected = new Set(this.files.map((item) => item.inputPath));
    const kept: string[] = [];
    for (const path of paths) {
      if (collected.has(path)) {
        toastStore.warning(i18n.t('bulk.duplicateFile', { name: readablePath(fileNameOf(path)) }));
        continue;
      }
      collected.add(path);
      kept.push(path);
    }
    if (kept.length === 0) return;

    const items: BulkItem[] = kept.map((inputPath) => ({
      id: `bulk-${++itemCounter}`,
      inputPath,
      fileName: readablePath(fileNameOf(inputPath)),
      status: 'probing',
      meta: null,
      result: null,
      error: null,
      progress: 0,
    }));
    this.files = [...this.files, ...items];

    const set = this.#set;
    for (const item of items) set.pending.add(item.id);
    this.readTotal += items.length;
    await Promise.all(
      items.map(async (item) => {
        let meta: VideoInfo | null = null;
        try {
          meta = await invokeProbeVideo(item.inputPath, set.id);
        } catch {
          // Named once the whole set is read.
        }
        if (set === this.#set) this.#answered(item, meta);
      }),
    );
  }

  /**
   * Probe answers that arrive in one task are applied together, after it: one new list and
   * one render for a burst of answers rather than one each.
   */
  #answered(item: BulkItem, meta: VideoInfo | null): void {
    if (this.#answers.size === 0) queueMicrotask(() => this.#applyAnswers(this.#set));
    this.#answers.set(item.id, { item, meta });
  }

  #applyAnswers(set: FileSet): void {
    const answers = this.#answers;
    this.#answers = new Map();
    if (set !== this.#set) return;
    this.files = this.files.flatMap((listed) => {
      const answer = answers.get(listed.id);
      if (!answer) return [listed];
      return answer.meta ? [{ ...listed, status: 'waiting' as const, meta: answer.meta }] : [];
    });
    for (const [id, { item, meta }] of answers) {
      if (!meta && set.pending.has(id)) set.unreadable.push(item.fileName);
      this.#read(id);
    }
  }

  /** One file of the set is read, or left the list unread; the last one ends the reading. */
  #read(id: string): void {
    const set = this.#set;
    if (!set.pending.delete(id)) return;
    this.readDone++;
    if (set.pending.size > 0) return;
    this.readDone = 0;
    this.readTotal = 0;
    const names = set.unreadable.splice(0);
    if (names.length === 0) return;
    const more = (count: number) => i18n.t('bulk.moreFiles', { count });
    const message = i18n.t('bulk.unreadableFiles', {
      count: names.length,
      names: nameList(names, i18n.locale, more),
    });
    // Nothing of it listed: the drop zone stays and the toast is all the user sees of it.
    // Otherwise it is a notice beside the list, gone once it has been read.
    if (this.files.length === 0) toastStore.error(message);
    else toastStore.warning(message, readingTime(message));
  }

  removeFile(id: string): void {
    this.files = this.files.filter((item) => item.id !== id);
    // A file removed before it was read is no longer waited for.
    this.#read(id);
  }

  clearAll(): void {
    this.files = [];
    this.currentIndex = -1;
    this.#set.unreadable = [];
    const waiting = this.#set.pending.size > 0;
    for (const id of [...this.#set.pending]) this.#read(id);
    this.#leaveSet(waiting);
  }

  /** Files added from now on form a new set; the probes of the old one still waiting go. */
  #leaveSet(waiting = this.#set.pending.size > 0): void {
    const left = this.#set;
    this.#set = freshSet();
    if (!waiting) return;
    invokeDropProbes(left.id).catch(() => {
      // Its answers land nowhere either way.
    });
  }

  setOutputFolder(folder: string): void {
    this.outputFolder = folder;
  }

  /** Compresses the list in order; completes when the run has ended and never fails. */
  async startAll(options: BulkRunOptions): Promise<void> {
    const folder = this.outputFolder;
    if (!folder || this.files.length === 0 || this.isCompressing) return;

    const run: Run = { cancelled: false };
    this.#run = run;
    const current = () => this.#run === run;
    const stopped = () => run.cancelled || !current();
    this.isCompressing = true;
    this.runCancelled = false;
    this.currentIndex = 0;
    this.files = this.files.map((item) => ({
      ...item,
      status: 'waiting',
      result: null,
      error: null,
      progress: 0,
    }));

    let compressingId: string | null = null;
    let unlisten: UnlistenFn | null = null;
    try {
      unlisten = await listen<CompressProgress>(COMPRESS_PROGRESS_EVENT, (payload) => {
        if (compressingId && current()) {
          this.#update(compressingId, { progress: Math.round(payload.percent) });
        }
      });
    } catch (failure) {
      console.error('Failed to set up progress listener:', failure);
    }

    // Both outputs written in this run and files already in the folder are never replaced.
    const taken = new Set<string>();
    const counts = { total: this.files.length, completed: 0, errors: 0 };
    for (const id of this.files.map((item) => item.id)) {
      if (stopped()) {
        if (current()) this.runCancelled = true;
        break;
      }
      const index = this.files.findIndex((item) => item.id === id);
      if (index < 0) continue;
      this.currentIndex = index;
      const item = this.files[index];
      if (!item.meta) continue;
      const meta = item.meta;

      compressingId = id;
      this.#update(id, { status: 'compressing', progress: 0 });
      try {
        const crop = options.autoCrop ? await detectCrop(item.inputPath, meta) : NO_CROP;
        const outputPath = await freeOutputPath(folder, item.inputPath, taken, fs.exists);
        // A Cancel All during the detection came before there was a job to reach.
        if (stopped()) throw CANCELLED;
        taken.add(outputPath);
        const result = await invokeCompressVideo(
          settingsFor(item, meta, outputPath, crop, options),
        );
        counts.completed++;
        if (current()) this.#update(id, { status: 'done', progress: 100, result });
      } catch (failure) {
        const text = failureText(failure);
        if (stopped()) {
          if (current()) {
            this.#update(id, { status: 'cancelled', error: CANCELLED });
            this.runCancelled = true;
          }
          break;
        }
        counts.errors++;
        this.#update(id, { status: 'error', error: text });
        reportError(failure, { context: 'bulkCompress', file: item.fileName });
      } finally {
        compressingId = null;
      }
    }

    unlisten?.();
    if (current()) {
      this.isCompressing = false;
      this.currentIndex = -1;
      counts.total = this.totalFiles;
      counts.completed = this.completedFiles;
      counts.errors = this.errorFiles;
      this.#run = null;
    }
    trackEvent(AnalyticsEvent.COMPRESSION_COMPLETED, {
      mode: 'bulk',
      total: String(counts.total),
      completed: String(counts.completed),
      errors: String(counts.errors),
    });
  }

  /** Stops the running run: the file being compressed and every file after it. */
  async cancelAll(): Promise<void> {
    const run = this.#run;
    if (run) run.cancelled = true;
    try {
      // Reaches the job asked for before it, wherever that job has got to.
      await invokeCancelCompression();
    } catch {
      // The run stops before its next file either way.
    }
  }

  /** An empty list and no folder; a run still going on is left to end unseen. */
  reset(): void {
    if (this.#run) this.#run.cancelled = true;
    this.#run = null;
    this.#leaveSet();
    this.readDone = 0;
    this.readTotal = 0;
    this.files = [];
    this.isCompressing = false;
    this.outputFolder = null;
    this.currentIndex = -1;
    this.runCancelled = false;
  }

  #update(id: string, patch: Partial<BulkItem>): void {
    this.files = this.files.map((item) => (item.id === id ? { ...item, ...patch } : item));
  }
}

const NO_CROP: CropRect = { w: 0, h: 0, x: 0, y: 0 };

/** The letterbox crop for one source; a failed or empty detection crops nothing. */
async function detectCrop(path: string, meta: VideoInfo): Promise<CropRect> {
  try {
    return letterboxCrop(await invokeDetectCrop(path), meta.width, meta.height) ?? NO_CROP;
  } catch {
    return NO_CROP;
  }
}

/** A file's record: the run's options, no edits but the letterbox crop. */
function settingsFor(
  item: BulkItem,
  meta: VideoInfo,
  outputPath: string,
  crop: CropRect,
  options: BulkRunOptions,
): CompressSettings {
  return buildCompressSettings(
    { filePath: item.inputPath, fps: meta.fps },
    outputPath,
    {
      width: Math.min(options.width, meta.width),
      crf: options.crf,
      keepAudio: options.keepAudio,
      maxFps: options.maxFps,
    },
    { ...NO_EDITS, cropW: crop.w, cropH: crop.h, cropX: crop.x, cropY: crop.y },
    { preset: options.preset, audioBitrate: options.audioBitrate },
  );
}

export const bulkStore = new BulkStore();
