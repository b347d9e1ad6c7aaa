import { describe, expect, it } from 'vitest';
import { letterboxCrop, worthCropping } from './letterbox';

// The clean and pillarbox areas are what detect_crop answers for real clips
// (Editor.CropAnswersTheDetectorsRoundedArea).
describe('letterboxCrop', () => {
  it.each([
    ['clean 1080p', [1920, 1072, 0, 4], 1920, 1080, null],
    ['clean 360p', [640, 352, 0, 4], 640, 360, null],
    ['clean 853 × 480', [848, 480, 2, 0], 853, 480, null],
    ['the whole frame', [1920, 1080, 0, 0], 1920, 1080, null],
    ['letterbox 2.39:1', [1920, 800, 0, 140], 1920, 1080, [1920, 800, 0, 140]],
    ['letterbox of a small clip', [320, 176, 0, 32], 320, 240, [320, 176, 0, 32]],
    ['pillarbox keeps its rows', [1440, 1072, 240, 4], 1920, 1080, [1440, 1080, 240, 0]],
    ['bars on all sides', [1280, 528, 320, 276], 1920, 1080, [1280, 528, 320, 276]],
    ['fifteen rows are still rounding', [640, 345, 0, 6], 640, 360, null],
    ['sixteen rows are bars', [640, 344, 0, 8], 640, 360, [640, 344, 0, 8]],
    ['empty area', [0, 0, 0, 0], 1920, 1080, null],
    ['no height', [1920, 0, 0, 0], 1920, 1080, null],
    ['wider than the frame', [2000, 800, 0, 140], 1920, 1080, null],
    ['reaching past the bottom', [1920, 800, 0, 400], 1920, 1080, null],
    ['source size unknown', [1920, 800, 0, 140], 0, 0, null],
  ])('%s', (_name, [w, h, x, y], width, height, expected) => {
    const crop = letterboxCrop({ w, h, x, y }, width, height);
    expect(crop && [crop.w, crop.h, crop.x, crop.y]).toEqual(expected);
    expect(worthCropping({ w, h, x, y }, width, height)).toBe(expected !== null);
  });
});
