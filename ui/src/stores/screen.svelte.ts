// What the main area of the application page shows, the three overlay flags, and the root's
// operations that move files from the other stores onto the screens. The decisions are the
// plain functions of lib/screenFlow.ts; this store holds their state and does their effects.
import { untrack } from 'svelte';
import * as flow from '../lib/screenFlow';
import type { Flow, MainArea, Screen } from '../lib/screenFlow';
import type { CompressSettings } from '../lib/types';
import { bulkStore, type BulkRunOptions, type BulkStore } from './bulk.svelte';
import { compressionStore, type CompressionStore } from './compression.svelte';
import { dragDropStore, type DragDropStore } from './dragDrop.svelte';
import { editorStore, type EditorStore } from './editor.svelte';
import { probeStore, type ProbeStore } from './probe.svelte';
import { toastStore, type ToastStore } from './toast.svelte';

/** The stores the screens read and the operations drive. */
export interface ScreenStores {
  probe: ProbeStore;
  compression: CompressionStore;
  dragDrop: DragDropStore;
  editor: EditorStore;
  bulk: BulkStore;
  toast: ToastStore;
}

export class ScreenStore {
  screen = $state<Screen>('idle');
  errorMessage = $state<string | null>(null);
  welcomeShown = $state(false);
  settingsShown = $state(false);
  aboutShown = $state(false);

  readonly #stores: ScreenStores;
  /**
   * Counts what the user asked the screens for (a file, a set of files, the drop zone): a
   * load or a run whose answer lands after the user asked for something else moves nothing.
   */
  #asked = 0;
  /** The drop that waits arrived while a job ran, so "Start over" keeps it for the drop zone. */
  #dropOutlastsHome = false;

  constructor(stores: ScreenStores) {
    this.#stores = stores;
  }

  get mainArea(): MainArea {
    const { probe, compression } = this.#stores;
    return flow.mainArea(this.screen, {
      isLoading: probe.isLoading,
      hasVideo: probe.videoMeta !== null,
      hasResult: compression.result !== null,
    });
  }

  get isBusy(): boolean {
    return flow.isBusy(this.screen);
  }

  get showHomeButton(): boolean {
    return flow.showHomeButton(this.screen);
  }

  #apply(next: Flow): void {
    this.screen = next.screen;
    this.errorMessage = next.errorMessage;
  }

  #flow(): Flow {
    return { screen: this.screen, errorMessage: this.errorMessage };
  }

  loadSingleFile = async (path: string): Promise<void> => {
    const { editor, probe } = this.#stores;
    const asked = ++this.#asked;
    this.#apply(flow.loadSingleFile(this.#flow()));
    editor.reset();
    const meta = await probe.loadVideo(path);
    if (!meta || asked !== this.#asked) return;
    this.#apply(flow.singleFileLoaded(this.#flow()));
    void editor.preload(meta.filePath, meta.duration);
  };

  /**
   * Files chosen or dropped as a set: they join the set that is open, else a fresh set is
   * read on the drop zone, whose list shows from its first file read on (see `watch`). From
   * the workspace, a result or an error the set is read beside that screen, which is left
   * only when some file of the set could be read.
   */
  loadBulkFiles = async (paths: string[]): Promise<void> => {
    const { bulk } = this.#stores;
    if (flow.bulkSetOpen(this.screen, bulk.isReading)) return bulk.addFiles(paths);
    const beside = flow.readsBesideScreen(this.screen);
    if (beside) bulk.reset();
    else {
      this.goHome();
      this.#apply(flow.startBulkSet());
    }
    const asked = ++this.#asked;
    await bulk.addFiles(paths);
    if (asked !== this.#asked) return;
    if (beside && bulk.totalFiles > 0) this.#clearToDropZone({ bulkToo: false });
    this.#apply(flow.bulkFilesLoaded(this.#flow(), bulk.totalFiles));
  };

  /** What "Start over" clears; a bulk set just read from another screen stays. */
  #clearToDropZone({ bulkToo }: { bulkToo: boolean }): void {
    const { probe, compression, dragDrop, bulk, editor } = this.#stores;
    probe.reset();
    compression.reset();
    dragDrop.reset({ keepDrop: this.#dropOutlastsHome });
    if (bulkToo) bulk.reset();
    editor.reset();
    this.#apply(flow.goHome());
  }

  /** One file chosen on the drop zone: it joins a set being read there, else it opens alone. */
  loadDropZoneFile = (path: string): void => {
    const { bulk } = this.#stores;
    if (flow.bulkSetOpen(this.screen, bulk.isReading)) void bulk.addFiles([path]);
    else void this.loadSingleFile(path);
  };

  startSingleCompression = (settings: CompressSettings): void => {
    this.#apply(flow.startSingleCompression(this.#flow()));
    void this.#stores.compression.startCompression(settings);
  };

  cancelSingleCompression = (): void => {
    void this.#stores.compression.cancelCompression();
    this.#apply(flow.cancelSingleCompression(this.#flow()));
  };

  goHome = (): void => {
    this.#asked++;
    this.#clearToDropZone({ bulkToo: true });
  };

  retryAfterError = (): void => {
    this.#apply(flow.retryAfterError(this.#stores.probe.videoMeta !== null));
  };

  startBulkRun = async (options: BulkRunOptions): Promise<void> => {
    const asked = this.#asked;
    this.#apply(flow.startBulkRun(this.#flow()));
    await this.#stores.bulk.startAll(options);
    // Only the set this run belongs to turns into its summary.
    if (asked === this.#asked) this.#apply(flow.bulkRunEnded(this.#flow()));
  };

  cancelBulkRun = (): void => {
    void this.#stores.bulk.cancelAll();
    this.#apply(flow.cancelBulkRun(this.#flow()));
  };

  /**
   * Starts the transfer rules; answers the function that stops them. Each rule reads only its
   * own inputs and acts untracked, so it runs again exactly when one of those changes: a
   * failed probe's message, still held after "Try Again", does not bring the error back.
   */
  watch(): () => void {
    const { dragDrop, probe, compression, toast, bulk } = this.#stores;
    return $effect.root(() => {
      $effect(() => {
        const action = flow.dropErrorRule(dragDrop.error);
        if (action.kind !== 'error') return;
        untrack(() => {
          toast.error(action.message);
          dragDrop.reset();
        });
      });
      $effect(() => {
        const action = flow.droppedFileRule(this.screen, dragDrop.droppedFile, bulk.isReading);
        if (action.kind === 'none') return;
        untrack(() => {
          const path = dragDrop.consumeDroppedFile();
          if (!path) return;
          if (action.kind === 'join') void bulk.addFiles([path]);
          else void this.loadSingleFile(path);
        });
      });
      $effect(() => {
        const action = flow.droppedFilesRule(this.screen, dragDrop.droppedFiles, bulk.isReading);
        if (action.kind === 'none') return;
        untrack(() => {
          const paths = dragDrop.consumeDroppedFiles();
          if (paths.length > 0) void this.loadBulkFiles(paths);
        });
      });
      $effect(() => {
        const reading = bulk.isReading;
        const anyListed = bulk.files.some((item) => item.meta !== null);
        const screen = this.screen;
        untrack(() =>
          this.#apply(flow.bulkListedRule({ ...this.#flow(), screen }, reading, anyListed)),
        );
      });
      $effect(() => {
        const waiting = dragDrop.droppedFile !== null || dragDrop.droppedFiles.length > 0;
        untrack(() => (this.#dropOutlastsHome = waiting && flow.dropOutlastsHome(this.screen)));
      });
      $effect(() => {
        const message = probe.error;
        untrack(() => this.#apply(flow.probeFailedRule(this.#flow(), message)));
      });
      $effect(() => {
        const hasResult = compression.result !== null;
        const message = compression.error;
        const screen = this.screen;
        untrack(() =>
          this.#apply(flow.compressionRule({ ...this.#flow(), screen }, hasResult, message)),
        );
      });
    });
  }
}

export const screenStore = new ScreenStore({
  probe: probeStore,
  compression: compressionStore,
  dragDrop: dragDropStore,
  editor: editorStore,
  bulk: bulkStore,
  toast: toastStore,
});
