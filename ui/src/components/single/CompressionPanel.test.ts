import { fireEvent, render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { editorStore } from '../../stores/editor.svelte';
import { settingsStore } from '../../stores/settings.svelte';
import * as bridge from '../../testing/fakeBridge';
import { setUpStoreTests } from '../../testing/storeTests';
import { videoInfo } from '../../testing/videoInfo';
import CompressionPanel from './CompressionPanel.svelte';

setUpStoreTests({ analyticsEnabled: false });

const meta = videoInfo;

afterEach(() => editorStore.reset());

/** A key-value store file behind the settings store, opened as the page does at start. */
async function openSettings(file: Record<string, unknown>, remember: boolean) {
  const stored = new Map(Object.entries(file));
  bridge.invoke.mockImplementation(async (cmd, args = {}) => {
    const { key, value } = args as { key: string; value: unknown };
    if (cmd === 'plugin:store|load') return 1;
    if (cmd === 'plugin:store|get') return [stored.get(key) ?? null, stored.has(key)];
    if (cmd === 'plugin:store|set') return void stored.set(key, value);
    return null;
  });
  await settingsStore.loadSettings();
  settingsStore.rememberCompression = remember;
  bridge.invoke.mockClear();
  return stored;
}

const savedWrites = () =>
  bridge.invoke.mock.calls
    .filter(([cmd, args]) => cmd === 'plugin:store|set' && args?.key === 'savedCompression')
    .map(([, args]) => args!.value);

const activePreset = () => document.querySelector('[data-preset].chip-active')?.textContent?.trim();
const slider = (name: string) =>
  document.querySelector<HTMLInputElement>(`input[data-control="${name}"]`)!;
const move = (name: string, value: number) =>
  fireEvent.input(slider(name), { target: { value: String(value) } });

function mountPanel(info = meta()) {
  const { component } = render(CompressionPanel, { props: { meta: info } });
  return component as unknown as { getCompressValues: () => unknown };
}

describe('the compression panel', () => {
  it('starts as Web and hands its four values to the workspace', async () => {
    await openSettings({}, false);
    const panel = mountPanel();
    expect(activePreset()).toBe('Web');
    expect(screen.getByText('900 × 506')).toBeTruthy();
    expect(panel.getCompressValues()).toEqual({
      width: 900,
      crf: 23,
      keepAudio: true,
      maxFps: 30,
    });
  });

  it('shows the 1290 chip snapping to 1280 and the height following', async () => {
    await openSettings({}, false);
    const panel = mountPanel(meta({ width: 1290, height: 720 }));
    const chips = [...document.querySelectorAll('[data-chips="width"] button')];
    expect(chips.map((c) => c.textContent?.trim()).slice(-2)).toEqual(['1280', '1290']);
    await fireEvent.click(chips.at(-1)!);
    expect(panel.getCompressValues()).toMatchObject({ width: 1280 });
    expect(slider('width').value).toBe('1280');
    expect(chips.at(-2)!.classList.contains('chip-active')).toBe(true);
    expect(activePreset()).toBe('Custom');
  });

  it('takes a crop as the picture: no width past it, the chosen one back once it goes', async () => {
    await openSettings({}, false);
    const panel = mountPanel(meta({ width: 1280, height: 720 }));
    expect(screen.getByText('900 × 506')).toBeTruthy();

    editorStore.cropW = 640;
    editorStore.cropH = 360;
    editorStore.cropX = 320;
    editorStore.cropY = 180;
    await tick();
    expect(screen.getByText('640 × 360')).toBeTruthy();
    const chips = [...document.querySelectorAll('[data-chips="width"] button')];
    expect(chips.map((c) => c.textContent?.trim())).toEqual(['360', '480', '640']);
    expect(chips.at(-1)!.classList.contains('chip-active')).toBe(true);
    expect(slider('width').max).toBe('640');
    expect(activePreset()).toBe('Web');
    expect(panel.getCompressValues()).toMatchObject({ width: 640 });

    editorStore.resetCrop();
    await tick();
    expect(screen.getByText('900 × 506')).toBeTruthy();
    expect(panel.getCompressValues()).toMatchObject({ width: 900 });
  });

  it.each([
    ['an odd square source', { width: 17, height: 17, aspectRatio: '1:1' }, '17', '16 × 16'],
    [
      'an odd full-HD source',
      { width: 1921, height: 1081, aspectRatio: '1921:1081' },
      '1921',
      '1920 × 1080',
    ],
    ['DVD video at 16:9', { width: 720, height: 480, aspectRatio: '16:9' }, '853', '852 × 480'],
    ['PAL video at 4:3', { width: 720, height: 576, aspectRatio: '4:3' }, '768', '768 × 576'],
  ])('shows the size the output is made at for %s', async (_name, source, widest, made) => {
    await openSettings({}, false);
    const panel = mountPanel(meta({ ...source }));
    await fireEvent.click(screen.getByRole('button', { name: 'HQ' }));
    const chips = [...document.querySelectorAll('[data-chips="width"] button')];
    expect(chips.at(-1)!.textContent?.trim()).toBe(widest);
    expect(slider('width').max).toBe(widest);
    expect(screen.getByText(made)).toBeTruthy();
    expect(panel.getCompressValues()).toMatchObject({ width: Number(widest) });
  });

  it('counts a crop of non-square pixels in columns on screen', async () => {
    await openSettings({}, false);
    mountPanel(meta({ width: 720, height: 576, aspectRatio: '4:3' }));
    // A square on screen: 270 stored columns of 16:15 pixels show as 288.
    editorStore.cropW = 270;
    editorStore.cropH = 288;
    await tick();
    expect(slider('width').max).toBe('288');
    expect(screen.getByText('288 × 288')).toBeTruthy();
  });

  it('switches to Custom on any quality move, also back to the preset value', async () => {
    await openSettings({}, false);
    mountPanel();
    await move('quality', 23);
    expect(activePreset()).toBe('Custom');
    expect(screen.getByText('CRF 23 · Balanced')).toBeTruthy();
    await move('quality', 21);
    expect(screen.getByText('CRF 21 · Balanced')).toBeTruthy();
    await fireEvent.click(document.querySelector('[data-preset="ultra"]')!);
    expect(screen.getByText('CRF 32 · Small')).toBeTruthy();
  });

  it('labels the audio row and notes a source without audio', async () => {
    await openSettings({}, false);
    const panel = mountPanel(meta({ hasAudio: false }));
    expect(screen.getByText('Source has no audio track.')).toBeTruthy();
    await fireEvent.click(screen.getByRole('switch'));
    expect(screen.getByText('Strip audio (video-GIF)')).toBeTruthy();
    expect(panel.getCompressValues()).toMatchObject({ keepAudio: false });
    expect(activePreset()).toBe('Custom');
  });

  it('remembers each change as it is made, only while the setting is on', async () => {
    await openSettings({}, true);
    mountPanel();
    await move('width', 1000);
    expect(savedWrites()).toEqual([
      { preset: 'custom', crf: 23, width: 1000, keepAudio: true, maxFps: 30 },
    ]);
    expect(Object.keys(savedWrites()[0] as object)).toEqual([
      'preset',
      'crf',
      'width',
      'keepAudio',
      'maxFps',
    ]);

    settingsStore.rememberCompression = false;
    await move('width', 1200);
    await fireEvent.click(screen.getByText('HQ'));
    expect(savedWrites()).toHaveLength(1);
  });

  it('restores the remembered values without writing them back, the width held to the source', async () => {
    const saved = { preset: 'custom', crf: 30, width: 1600, keepAudio: false, maxFps: 24 };
    await openSettings({ savedCompression: saved }, true);
    const panel = mountPanel(meta({ width: 1280, height: 720 }));
    await vi.waitFor(() => expect(activePreset()).toBe('Custom'));
    expect(panel.getCompressValues()).toEqual({
      width: 1280,
      crf: 30,
      keepAudio: false,
      maxFps: 24,
    });
    expect(savedWrites()).toEqual([]);
  });

  it('keeps the start values when the remembered ones cannot be read', async () => {
    await openSettings({}, true);
    bridge.invoke.mockRejectedValue('read failed');
    const panel = mountPanel();
    await new Promise((r) => setTimeout(r, 0));
    expect(activePreset()).toBe('Web');
    expect(panel.getCompressValues()).toMatchObject({ width: 900 });
  });
});
