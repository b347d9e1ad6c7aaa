import { describe, expect, it } from 'vitest';
import {
  changeCrf,
  changeMaxFps,
  changeWidth,
  choosePreset,
  fittedValues,
  restoredValues,
  sliderMinimum,
  savedFrom,
  snapWidth,
  startValues,
  steppedWidth,
  toggleAudio,
  widthChips,
  type PanelValues,
} from './compressionRules';
import { PRESETS } from './presets';

/** A frame of this width at 16:9. */
const wide = (width: number) => ({ width, height: Math.round((width * 9) / 16) });

describe('the width chips and the slider minimum', () => {
  it.each([
    [wide(200), [200], 200],
    [wide(1290), [360, 480, 720, 900, 1280, 1290], 240],
    [wide(1918), [360, 480, 720, 900, 1280, 1440, 1680, 1918], 240],
    [wide(3840), [360, 480, 720, 900, 1280, 1440, 1680, 1920, 2560, 3840], 240],
    // A 640 × 360 crop is the frame: nothing wider is offered.
    [{ width: 640, height: 360 }, [360, 480, 640], 240],
    // Flat frames: no width that leaves the picture without a row pair.
    [{ width: 1920, height: 100 }, [360, 480, 720, 900, 1280, 1440, 1680, 1920], 240],
    [{ width: 1920, height: 8 }, [480, 720, 900, 1280, 1440, 1680, 1920], 480],
    [{ width: 1280, height: 2 }, [1280], 1280],
  ])('a %o frame', (frame, chips, minimum) => {
    expect(widthChips(frame)).toEqual(chips);
    expect(sliderMinimum(frame)).toBe(minimum);
  });
});

describe('the values on a cropped frame', () => {
  const crop = { width: 640, height: 360 };

  it.each<[string, PanelValues, number]>([
    ['Web on a 1280 × 720 source', startValues(1280), 640],
    ['HQ', choosePreset(startValues(1280), 'hq', 1280), 640],
    ['a narrower custom width', { ...startValues(1280), preset: 'custom', width: 480 }, 480],
  ])('%s shows and sends at most the crop width', (_name, chosen, width) => {
    expect(fittedValues(chosen, crop).width).toBe(width);
  });

  it('gives the chosen width back once the crop is gone', () => {
    const chosen = startValues(1280);
    expect(fittedValues(chosen, crop).width).toBe(640);
    expect(fittedValues(chosen, wide(1280))).toBe(chosen);
  });

  it('keeps HQ whole when its width is picked on the crop', () => {
    const hq = choosePreset(startValues(1280), 'hq', 1280);
    expect(changeWidth(hq, 640, crop)).toBe(hq);
    expect(changeWidth(hq, 480, crop)).toEqual({ ...hq, preset: 'custom', width: 480 });
  });

  it('sends a remembered width below the slider minimum as it is', () => {
    const remembered = restoredValues({ ...savedFrom(values()), width: 200 }, 1920);
    expect(sliderMinimum(wide(1920))).toBe(240);
    expect(fittedValues(remembered, wide(1920)).width).toBe(200);
  });
});

describe('the 20-pixel snap', () => {
  it.each([
    // The slider's last step on a 1918 source lands on the source-width chip.
    [1918, 1910, 1918],
    // Both chips lie within reach; the first in ascending order wins.
    [1290, 1290, 1280],
    [1290, 1300, 1280],
    [1290, 1301, 1290],
    [1920, 500, 480],
    [1920, 501, 501],
    [1920, 1000, 1000],
  ])('on a %d-pixel source %d becomes %d', (source, value, width) => {
    expect(snapWidth(value, widthChips(wide(source)))).toBe(width);
  });
});

describe('the width arrows', () => {
  it.each([
    // Five presses up from 900 never snap back to it.
    [1920, 900, true, 1280],
    [1920, 1280, true, 1440],
    [1920, 1920, true, 1920],
    [1920, 900, false, 720],
    // Below the first chip lies the slider's minimum, and there it stays.
    [1920, 360, false, 240],
    [1920, 240, false, 240],
    // Between two widths, the next one either way.
    [1920, 1000, true, 1280],
    [1920, 1000, false, 900],
    // A remembered width below the minimum goes up to it.
    [1920, 200, true, 240],
    [1918, 1910, true, 1918],
  ])('on a %d-pixel source %d, up %s, goes to %d', (source, width, up, next) => {
    expect(steppedWidth(width, wide(source), up)).toBe(next);
  });

  it('hands the step to the snap unchanged, so a preset follows as for a chip', () => {
    const next = steppedWidth(900, wide(1920), true);
    expect(changeWidth(values(), next, wide(1920))).toMatchObject({
      width: 1280,
      preset: 'custom',
    });
  });
});

const values = (over: Partial<PanelValues> = {}): PanelValues => ({
  ...startValues(1920),
  ...over,
});

describe('the presets', () => {
  it('start as Web, with the source width when the source is narrower than 900', () => {
    expect(startValues(1920)).toEqual({
      preset: 'web',
      crf: 23,
      width: 900,
      keepAudio: true,
      maxFps: 30,
    });
    expect(startValues(640).width).toBe(640);
  });

  it.each(PRESETS.filter((p) => p.name !== 'custom').map((p) => [p.name]))(
    '%s on a 200-pixel source gives width 200',
    (name) => {
      expect(choosePreset(values(), name, 200).width).toBe(200);
    },
  );

  it('HQ on a 3840-pixel source keeps its full width', () => {
    expect(choosePreset(values(), 'hq', 3840)).toEqual({
      preset: 'hq',
      crf: 18,
      width: 3840,
      keepAudio: true,
      maxFps: 0,
    });
  });

  it('Custom keeps the current values; a preset chip restores its own', () => {
    const moved = changeCrf(values({ width: 1280, maxFps: 60 }), 30);
    expect(choosePreset(moved, 'custom', 1920)).toEqual({ ...moved, preset: 'custom' });
    expect(choosePreset(moved, 'ultra', 1920)).toEqual({
      preset: 'ultra',
      crf: 32,
      width: 480,
      keepAudio: false,
      maxFps: 24,
    });
  });
});

describe('a manual change and the preset', () => {
  it.each<[string, PanelValues, (v: PanelValues) => PanelValues, string]>([
    ['the quality moved back to the preset value', values(), (v) => changeCrf(v, 23), 'custom'],
    [
      'a width that snaps to the preset width',
      values(),
      (v) => changeWidth(v, 910, wide(1920)),
      'web',
    ],
    ['a width off the preset width', values(), (v) => changeWidth(v, 930, wide(1920)), 'custom'],
    // On a 640 source Web gives 640, but its own width is 900.
    [
      '640 again on a 640 source',
      startValues(640),
      (v) => changeWidth(v, 640, wide(640)),
      'custom',
    ],
    // HQ has no width of its own: the source width is its width.
    [
      'the source width under HQ',
      values({ preset: 'hq' }),
      (v) => changeWidth(v, 1920, wide(1920)),
      'hq',
    ],
    ['the preset frame rate', values(), (v) => changeMaxFps(v, 30), 'web'],
    ['another frame rate', values(), (v) => changeMaxFps(v, 24), 'custom'],
    ['the audio switch', values(), toggleAudio, 'custom'],
    [
      'a width under Custom',
      values({ preset: 'custom' }),
      (v) => changeWidth(v, 900, wide(1920)),
      'custom',
    ],
  ])('%s gives %s', (_name, start, change, preset) => {
    expect(change(start).preset).toBe(preset);
  });

  it('a chip of 1290 on a 1290-pixel source sets 1280', () => {
    expect(changeWidth(values(), 1290, wide(1290)).width).toBe(1280);
  });
});

describe('the remembered values', () => {
  it.each([
    [
      { preset: 'custom', crf: 30, width: 1280, keepAudio: false, maxFps: 24 },
      1920,
      1280,
      'custom',
    ],
    // Larger than the new source: the source width instead.
    [{ preset: 'hq', crf: 18, width: 1920, keepAudio: true, maxFps: 0 }, 1280, 1280, 'hq'],
    // Written before the preset was kept.
    [{ crf: 23, width: 720, keepAudio: true, maxFps: 30 }, 1920, 720, 'web'],
  ])('%o on a %d-pixel source', (saved, source, width, preset) => {
    expect(restoredValues(saved, source)).toEqual({ ...saved, preset, width });
  });
});
