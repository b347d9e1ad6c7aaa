// Files dragged onto the window, as the shell reports them.
import { DRAG_DROP_EVENT, listen, type DragDropPayload, type UnlistenFn } from '../lib/bridge';
import { fileExtension } from '../lib/format';
import { VIDEO_EXTENSIONS } from '../lib/presets';

export function unsupportedFileMessage(path: string): string {
  return `Unsupported file type: .${fileExtension(path)}. Accepted: ${VIDEO_EXTENSIONS.join(', ')}`;
}

export class DragDropStore {
  isDragging = $state(false);
  droppedFile = $state<string | null>(null);
  droppedFiles = $state.raw<string[]>([]);
  error = $state<string | null>(null);

  #unlisten: UnlistenFn | null = null;

  /** Subscribes to the window's drag-and-drop; answers the function that ends it. */
  async init(): Promise<UnlistenFn> {
    this.#unlisten?.();
    const unlisten = await listen<DragDropPayload>(DRAG_DROP_EVENT, (payload) =>
      this.#handle(payload),
    );
    this.#unlisten = unlisten;
    return () => {
      unlisten();
      if (this.#unlisten === unlisten) this.#unlisten = null;
    };
  }

  consumeDroppedFile(): string | null {
    const file = this.droppedFile;
    this.droppedFile = null;
    return file;
  }

  consumeDroppedFiles(): string[] {
    const files = [...this.droppedFiles];
    this.droppedFiles = [];
    return files;
  }

  /** Back to the start; `keepDrop` leaves a drop that waits to be taken. */
  reset({ keepDrop = false } = {}): void {
    this.isDragging = false;
    if (!keepDrop) {
      this.droppedFile = null;
      this.droppedFiles = [];
    }
    this.error = null;
  }

  #handle(payload: DragDropPayload): void {
    switch (payload.type) {
      case 'over':
        this.isDragging = true;
        break;
      case 'leave':
        this.isDragging = false;
        break;
      case 'drop':
        this.isDragging = false;
        this.error = null;
        this.#accept(payload.paths);
        break;
      default:
        break;
    }
  }

  #accept(paths: unknown): void {
    if (!Array.isArray(paths) || paths.length === 0) return;
    const kept = paths.filter(
      (path): path is string =>
        typeof path === 'string' && VIDEO_EXTENSIONS.includes(fileExtension(path)),
    );
    if (kept.length === 0) {
      this.error = unsupportedFileMessage(String(paths[0]));
    } else if (kept.length === 1) {
      this.droppedFile = kept[0];
      this.droppedFiles = [];
    } else {
      this.droppedFile = null;
      this.droppedFiles = kept;
    }
  }
}

export const dragDropStore = new DragDropStore();
