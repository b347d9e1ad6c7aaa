// What the tests and benchmarks read of running processes from /proc.
import fs from 'node:fs';

/** `pid` and every process below it, with their names, from one reading of /proc. */
export function processTree(pid) {
  const children = new Map();
  const names = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
      children.set(ppid, [...(children.get(ppid) ?? []), Number(entry)]);
    } catch {
      // The process ended meanwhile.
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all.map((p) => ({ pid: p, name: names.get(p) ?? '?' }));
}

/** A process's arguments, or null once it has ended. */
export function argumentsOf(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(0, -1);
  } catch {
    return null;
  }
}

/** The FFmpeg runs below `rootPid` that make strip frames of `file`: process id and frame. */
export function stripRuns(rootPid, file) {
  return processTree(rootPid)
    .filter(({ name }) => name === 'ffmpeg')
    .map(({ pid }) => ({ pid, args: argumentsOf(pid) }))
    .filter(({ args }) => args?.includes(file) && /thumb_\d+\.png$/.test(args.at(-1)))
    .map(({ pid, args }) => ({ pid, frame: Number(/thumb_(\d+)/.exec(args.at(-1))[1]) }));
}
