import { beforeEach, describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import type { DragDropPayload } from '../lib/bridge';
import { DragDropStore } from './dragDrop.svelte';

const EVENT = 'shell:drag-drop';
const at = { x: 10, y: 20 };
const drop = (...paths: string[]): DragDropPayload => ({ type: 'drop', paths, position: at });
const ACCEPTED = 'Accepted: mp4, mov, avi, mkv, webm, gif';

async function subscribed() {
  const store = new DragDropStore();
  const unlisten = await store.init();
  return { store, unlisten };
}

beforeEach(() => bridge.resetFakeBridge());

describe('dragDropStore', () => {
  it('highlights while files are over the window and not after they leave', async () => {
    const { store } = await subscribed();
    bridge.emit(EVENT, { type: 'enter', paths: ['/v/a.mp4'], position: at });
    expect(store.isDragging).toBe(false);
    bridge.emit(EVENT, { type: 'over', position: at });
    expect(store.isDragging).toBe(true);
    bridge.emit(EVENT, { type: 'leave' });
    expect(store.isDragging).toBe(false);
    expect(store.droppedFile).toBeNull();
  });

  it.each([
    ['one video among other files', ['/v/notes.txt', '/v/a.mp4', '/v/b.pdf'], '/v/a.mp4', []],
    ['a capitalised extension', ['C:\\Videos\\CLIP.MP4'], 'C:\\Videos\\CLIP.MP4', []],
    [
      'several videos, in the order given',
      ['/v/b.webm', '/v/x.txt', '/v/a.MOV', '/v/c.gif'],
      null,
      ['/v/b.webm', '/v/a.MOV', '/v/c.gif'],
    ],
  ])('a drop of %s', async (_name, paths, file, files) => {
    const { store } = await subscribed();
    bridge.emit(EVENT, { type: 'over', position: at });
    bridge.emit(EVENT, drop(...paths));
    expect(store.isDragging).toBe(false);
    expect(store.error).toBeNull();
    expect(store.droppedFile).toBe(file);
    expect(store.droppedFiles).toEqual(files);
  });

  it.each([
    [['/v/clip.txt', '/v/b.pdf'], `Unsupported file type: .txt. ${ACCEPTED}`],
    [['/v/README'], `Unsupported file type: .. ${ACCEPTED}`],
    [['/v/archive.TAR'], `Unsupported file type: .tar. ${ACCEPTED}`],
  ])('a drop of only %j is refused with its message', async (paths, message) => {
    const { store } = await subscribed();
    bridge.emit(EVENT, drop(...paths));
    expect(store.error).toBe(message);
  });

  it('a refused drop keeps earlier unconsumed paths; the next drop clears the error', async () => {
    const { store } = await subscribed();
    bridge.emit(EVENT, drop('/v/a.mkv'));
    bridge.emit(EVENT, drop('/v/clip.txt'));
    expect(store.droppedFile).toBe('/v/a.mkv');
    expect(store.error).not.toBeNull();

    bridge.emit(EVENT, drop('/v/a.mp4', '/v/b.mp4'));
    expect(store.error).toBeNull();
    bridge.emit(EVENT, drop('/v/only.txt'));
    expect(store.droppedFiles).toEqual(['/v/a.mp4', '/v/b.mp4']);
  });

  it('a drop without paths only ends the drag', async () => {
    const { store } = await subscribed();
    bridge.emit(EVENT, drop('/v/x.txt'));
    bridge.emit(EVENT, { type: 'over', position: at });
    bridge.emit(EVENT, drop());
    expect([store.isDragging, store.error, store.droppedFile]).toEqual([false, null, null]);
  });

  it('consuming hands the paths over once', async () => {
    const { store } = await subscribed();
    bridge.emit(EVENT, drop('/v/a.mp4'));
    expect(store.consumeDroppedFile()).toBe('/v/a.mp4');
    expect(store.consumeDroppedFile()).toBeNull();

    bridge.emit(EVENT, drop('/v/a.mp4', '/v/b.avi'));
    const files = store.consumeDroppedFiles();
    expect(files).toEqual(['/v/a.mp4', '/v/b.avi']);
    expect(store.droppedFiles).toEqual([]);
    files.push('/v/changed.mp4');
    expect(store.consumeDroppedFiles()).toEqual([]);
  });

  it('reset clears every field', async () => {
    const { store } = await subscribed();
    bridge.emit(EVENT, drop('/v/a.mp4', '/v/b.avi'));
    bridge.emit(EVENT, drop('/v/x.txt'));
    bridge.emit(EVENT, { type: 'over', position: at });
    store.reset();
    expect([store.isDragging, store.droppedFile, store.droppedFiles, store.error]).toEqual([
      false,
      null,
      [],
      null,
    ]);
  });

  it('init answers the function that ends the subscription', async () => {
    const { store, unlisten } = await subscribed();
    expect(bridge.listen).toHaveBeenCalledWith(EVENT, expect.any(Function));
    unlisten();
    expect(bridge.subscriberCount(EVENT)).toBe(0);
    bridge.emit(EVENT, drop('/v/a.mp4'));
    expect(store.droppedFile).toBeNull();
  });
});
