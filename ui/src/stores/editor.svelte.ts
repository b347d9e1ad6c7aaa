// The edits of the loaded video (trim, crop, watermark) and the pictures the editors draw.
// Positions and sizes are in the source's own pixels and seconds.
import { fs } from '../lib/bridge';
import { invokeDetectCrop, invokeExtractFrameAt, invokeExtractThumbnails } from '../lib/commands';
import { isTooSmallToEncode } from '../lib/cropRect';
import { failureText } from '../lib/errors';
import type { EditorSettings } from '../lib/types';
import { i18n } from '../i18n/i18n.svelte';
import { toastStore } from './toast.svelte';

export type WatermarkPosition =
  | 'top-left'
  | 'top-center'
  | 'top-right'
  | 'center-left'
  | 'center'
  | 'center-right'
  | 'bottom-left'
  | 'bottom-center'
  | 'bottom-right';

/** The nine positions in the order of the three-by-three grid, with their label keys. */
export const WATERMARK_POSITIONS: readonly { value: WatermarkPosition; labelKey: string }[] = [
  { value: 'top-left', labelKey: 'editor.topLeft' },
  { value: 'top-center', labelKey: 'editor.topCenter' },
  { value: 'top-right', labelKey: 'editor.topRight' },
  { value: 'center-left', labelKey: 'editor.centerLeft' },
  { value: 'center', labelKey: 'editor.center' },
  { value: 'center-right', labelKey: 'editor.centerRight' },
  { value: 'bottom-left', labelKey: 'editor.bottomLeft' },
  { value: 'bottom-center', labelKey: 'editor.bottomCenter' },
  { value: 'bottom-right', labelKey: 'editor.bottomRight' },
];

const PNG_DATA_URL = 'data:image/png;base64,';
const STRIP_RETRIES = 2;
const STRIP_RETRY_PAUSE_MS = 500;

/** The poster times to try: half the duration (whole seconds), then 3, 1 and 0, once each. */
export function posterTimes(duration: number): number[] {
  const first = duration > 0 ? Math.floor(duration / 2) : 3;
  return [...new Set([first, 3, 1, 0])];
}

function base64(bytes: Uint8Array): string {
  let binary = '';
  // In slices, since spreading a large image into one call overflows the argument limit.
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

/**
 * The reason, for the user, why the shell's file read refuses a watermark outright: the file
 * holds no image (a FIFO, a device) or is too large. Null for any other read failure.
 */
function refusal(failure: unknown): string | null {
  const text = failureText(failure);
  const large = /: larger than (\d+) MiB$/.exec(text);
  if (large) return i18n.t('editor.watermarkTooLarge', { max: Number(large[1]) });
  if (text.endsWith(': not a regular file')) return i18n.t('editor.watermarkNotAFile');
  return null;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class EditorStore {
  trimStart = $state(0);
  trimEnd = $state(0);
  cropW = $state(0);
  cropH = $state(0);
  cropX = $state(0);
  cropY = $state(0);
  watermarkPath = $state('');
  watermarkPosition = $state<string>('bottom-right');
  watermarkOpacity = $state(80);
  watermarkScale = $state(15);

  #watermarkPreview = $state('');
  #posterFrame = $state('');
  #thumbnails = $state.raw<string[]>([]);
  #isLoadingThumbnails = $state(false);
  #isDetectingCrop = $state(false);

  /**
   * Counts resets: an answer for the previous file must not land in the next one. The native
   * side keeps frames and strips apart and stops a strip the next file does not need, so the
   * next file's poster is asked at once, never behind the last file's strip.
   */
  #generation = 0;

  get watermarkPreview(): string {
    return this.#watermarkPreview;
  }
  get posterFrame(): string {
    return this.#posterFrame;
  }
  get thumbnails(): string[] {
    return this.#thumbnails;
  }
  get isLoadingThumbnails(): boolean {
    return this.#isLoadingThumbnails;
  }
  get isDetectingCrop(): boolean {
    return this.#isDetectingCrop;
  }

  /** Fetches the poster frame, then starts the strip; completes when the poster tries end. */
  async preload(path: string, duration = 0): Promise<void> {
    const generation = this.#generation;
    if (!this.#posterFrame) {
      for (const time of posterTimes(duration)) {
        try {
          const frame = await invokeExtractFrameAt(path, time, 320);
          if (generation !== this.#generation) return;
          this.#posterFrame = frame;
          break;
        } catch {
          if (generation !== this.#generation) return;
        }
      }
    }
    if (this.#thumbnails.length === 0 && !this.#isLoadingThumbnails) {
      void this.loadThumbnails(path);
    }
  }

  /** Loads the strip, retrying twice; the loading flag stays set through the retries. */
  async loadThumbnails(path: string): Promise<void> {
    const generation = this.#generation;
    const current = () => generation === this.#generation;
    this.#isLoadingThumbnails = true;
    try {
      for (let retries = STRIP_RETRIES; ; retries--) {
        try {
          const frames = await invokeExtractThumbnails(path, 20, 160);
          if (current()) this.#thumbnails = frames;
          return;
        } catch (failure) {
          if (!current()) return;
          if (retries === 0) {
            console.error('[Editor] Failed to extract thumbnails:', failure);
            this.#thumbnails = [];
            return;
          }
          await pause(STRIP_RETRY_PAUSE_MS);
          if (!current()) return;
        }
      }
    } finally {
      if (current()) this.#isLoadingThumbnails = false;
    }
  }

  /**
   * Takes the detected rectangle as the crop; a failure leaves the crop as it was. Answers
   * true when a rectangle came but was too small to encode, so it was not taken either.
   */
  async runCropDetect(path: string): Promise<boolean> {
    const generation = this.#generation;
    this.#isDetectingCrop = true;
    try {
      const rect = await invokeDetectCrop(path);
      if (generation !== this.#generation) return false;
      if (isTooSmallToEncode(rect)) return true;
      this.cropW = rect.w;
      this.cropH = rect.h;
      this.cropX = rect.x;
      this.cropY = rect.y;
    } catch {
      // "No crop detected" included: the user simply sees the crop unchanged.
    } finally {
      if (generation === this.#generation) this.#isDetectingCrop = false;
    }
    return false;
  }

  /**
   * Chooses the image; it is applied even when it cannot be read for the preview, unless no
   * image could be in it (a FIFO, a device) or it is too large: then the choice is refused
   * with its reason and the earlier watermark stays.
   */
  async setWatermark(path: string): Promise<void> {
    const generation = this.#generation;
    const current = () => generation === this.#generation && this.watermarkPath === path;
    const earlier = { path: this.watermarkPath, preview: this.#watermarkPreview };
    this.watermarkPath = path;
    try {
      const bytes = await fs.readFile(path);
      if (current()) this.#watermarkPreview = PNG_DATA_URL + base64(bytes);
    } catch (failure) {
      console.error('[Editor] Failed to read watermark:', failure);
      if (!current()) return;
      const reason = refusal(failure);
      if (reason === null) {
        this.#watermarkPreview = '';
        return;
      }
      this.watermarkPath = earlier.path;
      this.#watermarkPreview = earlier.preview;
      toastStore.error(reason);
    }
  }

  getSettings(): EditorSettings {
    return {
      trimStart: this.trimStart,
      trimEnd: this.trimEnd,
      cropW: this.cropW,
      cropH: this.cropH,
      cropX: this.cropX,
      cropY: this.cropY,
      watermarkPath: this.watermarkPath,
      watermarkPosition: this.watermarkPosition,
      watermarkOpacity: this.watermarkOpacity / 100,
      watermarkScale: this.watermarkScale / 100,
    };
  }

  reset(): void {
    this.#generation++;
    this.trimStart = 0;
    this.trimEnd = 0;
    this.resetCrop();
    this.watermarkPath = '';
    this.#watermarkPreview = '';
    this.watermarkPosition = 'bottom-right';
    this.watermarkOpacity = 80;
    this.watermarkScale = 15;
    this.#posterFrame = '';
    this.#thumbnails = [];
    this.#isLoadingThumbnails = false;
    this.#isDetectingCrop = false;
  }

  resetCrop(): void {
    this.cropW = 0;
    this.cropH = 0;
    this.cropX = 0;
    this.cropY = 0;
  }

  removeWatermark(): void {
    this.watermarkPath = '';
    this.#watermarkPreview = '';
  }
}

export const editorStore = new EditorStore();
