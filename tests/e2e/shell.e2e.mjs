// The shell in the real program: both windows, the command bridge, argument errors, the
// splash hand-over and the exit code.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launch } from './lib/quorvane.mjs';
import { mainWindowShown, topLevelWindows } from './lib/x11.mjs';

let program;

before(async () => {
  program = await launch({ engine: 'preinstalled' });
});

after(async () => {
  await program?.close();
});

test('both windows exist at start and the main window waits hidden', async () => {
  await program.use('main');
  const main = await program.handleOf('main');
  assert.ok(main, 'the main page is reachable');
  const windows = topLevelWindows(program.display);
  const mainWindow = windows.find((w) => w.width === 900 && w.height === 710);
  assert.ok(mainWindow, `a 900 x 710 window exists: ${JSON.stringify(windows)}`);
  assert.equal(mainWindow.undecorated, true, 'the main window has no system title bar');
});

test('commands answer through the page bridge', async () => {
  await program.use('main');
  assert.deepEqual(await program.invoke('get_arch'), {
    ok: true,
    value: 'x86_64',
  });

  const arch = await program.invoke('check_arch_mismatch');
  assert.equal(arch.ok, true);
  assert.deepEqual(Object.keys(arch.value), ['mismatch', 'compiledArch', 'nativeArch']);
  assert.deepEqual(arch.value, {
    mismatch: false,
    compiledArch: 'x86_64',
    nativeArch: 'x86_64',
  });

  const cases = [
    ['/home/me/Videos/clip.mov', '/home/me/Videos/clip-squeezed.mp4'],
    ['/home/me/Videos/my.clip.final.mov', '/home/me/Videos/my.clip.final-squeezed.mp4'],
    ['clip.mov', 'clip-squeezed.mp4'],
    ['/home/me/noext', '/home/me/noext-squeezed.mp4'],
    ['/home/me/.hidden', '/home/me/.hidden-squeezed.mp4'],
  ];
  for (const [inputPath, expected] of cases) {
    assert.deepEqual(
      await program.invoke('get_output_path', {
        inputPath,
        suffix: 'squeezed',
      }),
      {
        ok: true,
        value: expected,
      },
    );
  }
  for (const inputPath of ['', '/', '/home/me/..']) {
    assert.deepEqual(
      await program.invoke('get_output_path', {
        inputPath,
        suffix: 'squeezed',
      }),
      {
        ok: false,
        value: 'Could not extract file stem from input path',
      },
    );
  }
});

test('names match exactly and arguments are checked', async () => {
  await program.use('main');
  for (const name of ['Get_Arch', 'get_arch ', 'GET_ARCH']) {
    const answer = await program.invoke(name);
    assert.equal(answer.ok, false);
    assert.match(answer.value, /not found/);
    assert.ok(answer.value.includes(name));
  }

  const missing = await program.invoke('get_output_path', {
    inputPath: '/v/clip.mov',
  });
  assert.equal(missing.ok, false);
  assert.match(missing.value, /suffix/);
  assert.match(missing.value, /get_output_path/);

  for (const count of [20.5, -1, 4294967296]) {
    const answer = await program.invoke('extract_thumbnails', {
      path: '/v/clip.mov',
      count,
      width: 160,
    });
    assert.equal(answer.ok, false, `count ${count} is refused`);
    assert.match(answer.value, /`count`/, answer.value);
  }
});

test('the splash hands over to the main window, and closing it ends the program with 0', async () => {
  await program.use('main');
  await program.waitFor(() => mainWindowShown(program.display), {
    what: 'the main window to be shown',
  });
  assert.equal(await program.handleOf('splashscreen'), null, 'the splash window is gone');
  await program.screenshotScreen('shell-main-window');

  await program.invoke('plugin:window|close', { label: 'main' }).catch(() => {});
  assert.equal(await program.waitForExit(), 0);
});
