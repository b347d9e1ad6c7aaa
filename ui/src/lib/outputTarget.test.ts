import { describe, expect, it } from 'vitest';
import * as bridge from '../testing/fakeBridge';
import { setUpStoreTests } from '../testing/storeTests';
import { askOutputPath } from './outputTarget';

setUpStoreTests({ analyticsEnabled: false });

const TITLE = 'Save compressed video';
const saveAt = (defaultPath: string) => [
  'plugin:dialog|save',
  { options: { title: TITLE, defaultPath, filters: [{ name: 'MP4 Video', extensions: ['mp4'] }] } },
];

/** Answers get_output_path and each save dialog in turn with the given outcomes. */
function shellAnswers(outputPath: string | Error, dialogs: (string | null | Error)[]) {
  bridge.invoke.mockImplementation(async (cmd) => {
    const answer = cmd === 'get_output_path' ? outputPath : dialogs.shift();
    if (answer instanceof Error) throw answer.message;
    return answer;
  });
}

describe('askOutputPath', () => {
  it('offers the native default beside the input and answers the chosen path', async () => {
    shellAnswers('/videos/clip-squeezed.mp4', ['/videos/mine.mp4']);
    expect(await askOutputPath('/videos/clip.mov', TITLE)).toBe('/videos/mine.mp4');
    expect(bridge.invoke.mock.calls).toEqual([
      ['get_output_path', { inputPath: '/videos/clip.mov', suffix: 'squeezed' }],
      saveAt('/videos/clip-squeezed.mp4'),
    ]);
  });

  it('answers null when the user cancels', async () => {
    shellAnswers('/videos/clip-squeezed.mp4', [null]);
    expect(await askOutputPath('/videos/clip.mov', TITLE)).toBeNull();
    expect(bridge.invokedCommands()).toEqual(['get_output_path', 'plugin:dialog|save']);
  });

  it.each([
    ['the default path cannot be made', new Error('no stem'), [], 2],
    ['the dialog fails at the default path', 'C:\\videos\\x.mp4', [new Error('bad')], 3],
  ])('opens again at the bare file name when %s', async (_name, outputPath, failing, calls) => {
    shellAnswers(outputPath, [...failing, '/home/u/mine.mp4']);
    expect(await askOutputPath('C:\\videos\\clip.final.mov', TITLE)).toBe('/home/u/mine.mp4');
    expect(bridge.invoke).toHaveBeenCalledTimes(calls);
    expect(bridge.invoke.mock.calls.at(-1)).toEqual(saveAt('clip.final-squeezed.mp4'));
  });
});
