// The processes of the machine as /proc shows them: what a program leaves running, and what
// the tests and benchmarks read of a running program's tree.
import fs from 'node:fs';

function read(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return null; // gone meanwhile, or not ours to read
  }
}

/** Every live process (zombies left out): pid, parent pid, name and command line. */
export function processes() {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = read(`/proc/${entry}/stat`);
    const cmdline = read(`/proc/${entry}/cmdline`);
    if (!stat || cmdline === null) continue;
    // The name in parentheses may hold spaces; the fields after it do not.
    const [state, ppid] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (state === 'Z' || state === 'X') continue;
    found.push({
      pid: Number(entry),
      ppid: Number(ppid),
      name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
      args: cmdline.split('\0').filter(Boolean),
    });
  }
  return found;
}

/**
 * The processes started from programs in `folder`: a program's FFmpeg and FFprobe run from its
 * own engine folder, so they are found this way also once they have lost their parent.
 */
export function startedFrom(folder) {
  return processes().filter((p) => p.args[0]?.startsWith(`${folder}/`));
}

/** The children and grandchildren of `pid`, live ones only, from one reading of /proc. */
export function descendantsOf(pid) {
  const all = processes();
  const found = [];
  let parents = new Set([pid]);
  while (parents.size > 0) {
    const next = all.filter((p) => parents.has(p.ppid));
    found.push(...next);
    parents = new Set(next.map((p) => p.pid));
  }
  return found;
}

/** `pid` and every process below it, with their names. */
export function processTree(pid) {
  const own = processes().find((p) => p.pid === pid);
  return [
    { pid, name: own?.name ?? '?' },
    ...descendantsOf(pid).map(({ pid: p, name }) => ({ pid: p, name })),
  ];
}

/** The FFmpeg runs below `rootPid` that make strip frames of `file`: process id and frame. */
export function stripRuns(rootPid, file) {
  return descendantsOf(rootPid)
    .filter(({ name, args }) => name === 'ffmpeg' && args.includes(file))
    .filter(({ args }) => /thumb_\d+\.png$/.test(args.at(-1)))
    .map(({ pid, args }) => ({ pid, frame: Number(/thumb_(\d+)/.exec(args.at(-1))[1]) }));
}
