// FFprobe in the real program on a busy machine, and after a bulk set is left. The engine's
// FFprobe is a stand-in that runs the real one on a processor kept busy by eight loops at
// normal priority, as on a machine at a load of eight per processor, and notes the priority
// it was started at; for a file named "held-" it keeps running, as a probe of a file that
// takes long to read, until it is ended.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { ffmpeg, makeClip } from './lib/clips.mjs';
import { click } from './lib/input.mjs';
import { descendantsOf } from './lib/processes.mjs';
import { launch } from './lib/quorvane.mjs';
import { windowCentre } from './lib/x11.mjs';

// Built beside the program from drop_source.c.
const source = process.env.QUORVANE_DROP_SOURCE;
// Upper bounds of waits on a slow machine, never measures.
const SLOW = { timeout: 300_000, interval: 100 };
let program;
let pid;
let runs;
let processor;
let loops = [];

/** The last processor this process may run on, from its affinity list ("0-3,6"). */
function lastProcessor() {
  const list = execFileSync('taskset', ['-pc', String(process.pid)], { encoding: 'utf8' })
    .split(':')
    .at(-1)
    .trim();
  return Number(list.split(',').at(-1).split('-').at(-1));
}

function standIn(runsDir, cpu) {
  return `#!/bin/sh
for a in "$@"; do last=$a; done
case "$last" in
  *held-*) while :; do sleep 1; done ;;
esac
fields=$(sed 's/^.*) //' /proc/$$/stat)
echo "$(echo "$fields" | cut -d' ' -f17) $last" > '${runsDir}/.$$' && mv '${runsDir}/.$$' '${runsDir}/$$'
exec taskset -c ${cpu} /usr/bin/ffprobe "$@"
`;
}

/** The FFprobe runs started so far: the nice value each began at and the file it read. */
function probeRuns() {
  return fs
    .readdirSync(runs)
    .filter((name) => !name.startsWith('.'))
    .map((name) => fs.readFileSync(path.join(runs, name), 'utf8').trim())
    .map((line) => ({
      nice: line.slice(0, line.indexOf(' ')),
      file: line.slice(line.indexOf(' ') + 1),
    }));
}

function startLoops() {
  loops = Array.from({ length: 8 }, () =>
    spawn('taskset', ['-c', String(processor), 'sh', '-c', 'while :; do :; done'], {
      stdio: 'ignore',
    }),
  );
}

function stopLoops() {
  for (const loop of loops) loop.kill('SIGKILL');
  loops = [];
}

function dropFiles(paths) {
  const [x, y] = windowCentre(program.display, 'Quorvane', 900);
  const ended = execFileSync(source, ['drop', String(x), String(y), ...paths], {
    env: { ...process.env, DISPLAY: program.display, GDK_BACKEND: 'x11' },
    encoding: 'utf8',
    timeout: 60_000,
  }).trim();
  assert.equal(ended, 'ended', 'the drag ended');
}

/** The program's FFprobe runs that read one of `files`. */
const probesOf = (files) =>
  descendantsOf(pid).filter(({ args }) => args.some((arg) => files.includes(arg)));

before(async () => {
  if (!source) throw new Error('QUORVANE_DROP_SOURCE is not set');
  processor = lastProcessor();
  program = await launch({
    onboarded: true,
    prepare: (appData) => {
      runs = path.join(appData, '..', 'ffprobe-runs');
      fs.mkdirSync(runs, { recursive: true });
      const engine = path.join(appData, 'ffmpeg');
      fs.mkdirSync(engine, { recursive: true });
      fs.symlinkSync('/usr/bin/ffmpeg', path.join(engine, 'ffmpeg'));
      fs.writeFileSync(path.join(engine, 'ffprobe'), standIn(runs, processor), { mode: 0o755 });
    },
  });
  await program.waitForHandOver();
  await program.waitForEngine();
  await program.waitFor(() => windowCentre(program.display, 'Quorvane', 900), {
    what: 'the main window',
  });
  pid = Number(fs.readFileSync(path.join(program.work, 'pid'), 'utf8'));
});

after(async () => {
  stopLoops();
  await program?.close();
});

test('on a busy machine a dropped 12 s 1080p clip shows its facts, probed at normal priority', async () => {
  const clip = path.join(program.work, 'busy day.mp4');
  // prettier-ignore
  ffmpeg([
    '-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=5:duration=12',
    '-c:v', 'libx264', '-preset', 'ultrafast', clip,
  ]);
  startLoops();
  try {
    dropFiles([clip]);
    const meta = await program.waitFor(
      () =>
        program.run(`const p = window.__QUORVANE_TEST__.probeStore;
          return p.videoMeta ?? (p.error ? { error: p.error } : null);`),
      { ...SLOW, what: 'the facts of the dropped clip' },
    );
    assert.equal(meta.error, undefined, meta.error);
    assert.equal(meta.width, 1920);
    assert.equal(meta.height, 1080);
    assert.ok(Math.abs(meta.duration - 12) < 0.5, `duration ${meta.duration}`);
    const shown = await program.waitFor(
      () =>
        program.run(`const w = document.querySelector('[data-testid="workspace"]');
          return w?.innerText.includes('1920×1080') ? w.innerText : null;`),
      { ...SLOW, what: 'the facts on screen' },
    );
    assert.match(shown, /busy day\.mp4/);
  } finally {
    stopLoops();
  }
  await program.screenshotScreen('busy-machine-facts');
  const ofClip = probeRuns().filter((run) => run.file === clip);
  assert.ok(ofClip.length > 0, 'the clip was probed through the stand-in');
  assert.deepEqual(
    ofClip.map((run) => run.nice),
    ofClip.map(() => '0'),
    'every FFprobe of the opened file ran at normal priority',
  );
  await program.run('window.__QUORVANE_TEST__.screenStore.goHome();');
});

test('after leaving a bulk set of 200 for the drop zone no FFprobe of that set runs', async () => {
  const folder = path.join(program.work, 'set');
  fs.mkdirSync(folder);
  const master = makeClip(path.join(program.work, 'master.mp4'), { seconds: 1, size: '64x48' });
  // A few that answer, so that the list shows; the rest are held while they are read.
  const files = Array.from({ length: 200 }, (_, i) => {
    const name = `${i < 3 ? 'clip' : 'held'}-${String(i).padStart(3, '0')}.mp4`;
    const file = path.join(folder, name);
    fs.copyFileSync(master, file);
    return file;
  });
  const held = files.slice(3);
  dropFiles(files);
  await program.waitFor(
    () => program.run(`return !!document.querySelector('[data-testid="bulk-remove-all"]');`),
    { ...SLOW, what: 'the list of the set' },
  );
  await program.waitFor(() => probesOf(held).length > 0, {
    ...SLOW,
    what: 'probes of held files running',
  });

  await click(program.session, '[data-testid="bulk-remove-all"]');
  const left = Date.now();
  await program.waitFor(
    () =>
      program.run(
        `return !!document.querySelector('[aria-label="Drop your videos here"], main button');`,
      ),
    { ...SLOW, what: 'the drop zone' },
  );
  // Without the drop they would run for the tool's limit of a minute; the bound is below it.
  await program.waitFor(() => probesOf(held).length === 0, {
    timeout: 45_000,
    interval: 100,
    what: "the left set's FFprobe runs to end",
  });
  console.log(`the set's FFprobe runs ended ${Date.now() - left} ms after "Remove All"`);
});
