// Starts the real program in its real web view under a private Xvfb display, driven through
// WebKitWebDriver, and cleans every process up afterwards.
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { Session } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

export const binary = process.env.QUORVANE_BINARY;
/** The same program with the test seams, which QUORVANE_STALL_LIMIT_MS shortens. */
export const testBinary = process.env.QUORVANE_TEST_BINARY;
export const mirrorBinary = process.env.QUORVANE_MIRROR;
export const artifactsDir =
  process.env.QUORVANE_ARTIFACTS ?? path.join(os.tmpdir(), 'quorvane-artifacts');
export const identifier = 'com.tindrel.quorvane';
/** The port of the distribution address the program is built with. */
export const distPort = Number(process.env.QUORVANE_DIST_PORT ?? 27800);

/**
 * A port nobody listens on right now, taken below the system's range of ephemeral ports:
 * WebKitWebDriver gives each program it starts an inspector port from that range, found free
 * and bound only once the program is up, so a driver of ours listening there could be the one
 * that program's driver reaches in its place.
 */
export async function freePort() {
  for (;;) {
    const port = 20_000 + Math.floor(Math.random() * 12_000);
    if (Math.abs(port - distPort) < 10) continue;
    const server = net.createServer();
    if (await listenOn(server, port, '127.0.0.1')) continue;
    server.close();
    await once(server, 'close');
    return port;
  }
}

/**
 * Listens on `port` once it is free: another build's tests on this machine may hold it for a
 * while. Gives up after `timeoutMs`.
 */
export async function listenWhenFree(server, port, host, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const error = await listenOn(server, port, host);
    if (!error) return;
    if (error.code !== 'EADDRINUSE' || Date.now() > deadline) throw error;
    await sleep(500); // the poll of a bounded wait
  }
}

/** Starts `server` listening on `port`; answers null once it listens, or the error it met. */
function listenOn(server, port, host) {
  return new Promise((resolve) => {
    const listening = () => {
      server.off('error', failed);
      resolve(null);
    };
    const failed = (error) => {
      server.off('listening', listening);
      resolve(error);
    };
    server.once('listening', listening);
    server.once('error', failed);
    server.listen(port, host);
  });
}

/** An Xvfb display of our own; answers its name and the process. */
export async function startDisplay() {
  const xvfb = spawn(
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    },
  );
  let text = '';
  for await (const chunk of xvfb.stdio[3]) {
    text += chunk.toString();
    if (text.includes('\n')) break;
  }
  const number = text.trim();
  if (!number) throw new Error('Xvfb did not start');
  return { display: `:${number}`, process: xvfb };
}

/** Fills the engine folder with the system's ffmpeg and ffprobe, so start-up takes the fast path. */
export function preinstallEngine(dataHome) {
  const engine = path.join(dataHome, identifier, 'ffmpeg');
  fs.mkdirSync(engine, { recursive: true });
  for (const name of ['ffmpeg', 'ffprobe']) {
    const target = path.join(engine, name);
    if (!fs.existsSync(target)) fs.symlinkSync(`/usr/bin/${name}`, target);
  }
  return engine;
}

/**
 * Starts the local distribution mirror on `port` (by default the build's distribution port),
 * with more command-line `args` if given. Answers the process; `stop()` ends it.
 */
export async function startMirror({ port = distPort, dataDir, env = {}, args = [] } = {}) {
  if (!mirrorBinary) throw new Error('QUORVANE_MIRROR is not set');
  const dir = dataDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-mirror-'));
  const child = spawn(mirrorBinary, ['--port', String(port), '--data', dir, ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, ...env },
  });
  const lines = [];
  let output = '';
  child.stdout.on('data', (chunk) => {
    output += chunk.toString();
    lines.push(...chunk.toString().split('\n').filter(Boolean));
  });
  // Its own ready line, not just a server on the port: the mirror of a running scripts/run
  // may hold it. The first start packs the engine archive, which takes a while.
  const deadline = Date.now() + 300_000;
  while (!/^dist-mirror: serving/m.test(output)) {
    if (child.exitCode !== null)
      throw new Error(
        `the distribution mirror ended before serving on port ${port}; a running scripts/run may hold it`,
      );
    if (Date.now() > deadline)
      throw new Error(`the distribution mirror did not serve on port ${port} within 5 minutes`);
    await sleep(50);
  }
  return {
    process: child,
    lines,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await once(child, 'exit');
      }
    },
  };
}

/** The inode of the socket listening on loopback `port`, or null. */
function listeningSocket(port) {
  const hex = port.toString(16).toUpperCase().padStart(4, '0');
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try {
      text = fs.readFileSync(table, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      // local address, state 0A (listening), inode
      if (fields[1]?.endsWith(`:${hex}`) && fields[3] === '0A') return fields[9];
    }
  }
  return null;
}

/** Whether process `pid` holds the socket listening on `port`. */
function holdsPort(pid, port) {
  const inode = listeningSocket(port);
  if (!inode) return false;
  try {
    return fs
      .readdirSync(`/proc/${pid}/fd`)
      .some(
        (fd) =>
          fs.readlinkSync(`/proc/${pid}/fd/${fd}`, { throwIfNoEntry: false }) ===
          `socket:[${inode}]`,
      );
  } catch {
    return false;
  }
}

/** Whether a stand-in opener from `dir` runs now (one that has ended has noted its address). */
function standInOpenerRunning(dir) {
  const script = path.join(dir, 'xdg-open');
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let command = '';
    try {
      command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    if (command.split('\0').includes(script)) return true;
  }
  return false;
}

/**
 * Starts WebKitWebDriver on a free port. A port found free can be taken by another suite's
 * driver before this one listens; this driver then ends, and the other one would answer in
 * its place, so the port counts only once this driver is seen holding it.
 */
async function startDriver(env, verbose) {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', 'ignore', verbose ? 'inherit' : 'ignore'],
      env,
    });
    const deadline = Date.now() + 20_000;
    while (driver.exitCode === null && !holdsPort(driver.pid, port) && Date.now() < deadline)
      await sleep(50); // the poll of a bounded wait
    if (driver.exitCode === null && holdsPort(driver.pid, port)) return { driver, port };
    driver.kill('SIGKILL');
    if (attempt === 5) throw new Error(`WebKitWebDriver did not start listening on port ${port}`);
  }
}

/**
 * A PATH of one folder, `dir`, that holds a link to every program the current PATH finds,
 * except `name`: a machine where that program is not installed.
 */
function pathWithout(name, dir) {
  fs.mkdirSync(dir, { recursive: true });
  for (const folder of (process.env.PATH ?? '').split(':').filter(Boolean)) {
    let entries = [];
    try {
      entries = fs.readdirSync(folder);
    } catch {
      continue;
    }
    for (const entry of entries) {
      const link = path.join(dir, entry);
      if (entry !== name && !fs.existsSync(link)) fs.symlinkSync(path.join(folder, entry), link);
    }
  }
  return dir;
}

/**
 * Launches the program. Options: `dataHome` (XDG_DATA_HOME; a fresh folder by default),
 * `engine: 'preinstalled'` to give it the system's ffmpeg, `opener: 'stand-in'` to put an
 * xdg-open first on its PATH that only notes what it is asked to open (and then exits with
 * `openerStatus`, 0 by default), `opener: 'none'` for a PATH without xdg-open, `onboarded: true` to
 * start as a user who has answered Welcome before, `prepare(appData)` to put files into the
 * application data folder before the program starts, `env` for more variables, `binary` for
 * another build of the program than the one users run (say `testBinary`). Answers an object
 * with the WebDriver session and helpers.
 */
export async function launch(options = {}) {
  const executable = options.binary ?? binary;
  if (!executable) throw new Error('QUORVANE_BINARY is not set');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-e2e-'));
  const dataHome = options.dataHome ?? path.join(work, 'data');
  fs.mkdirSync(dataHome, { recursive: true });
  if (options.engine === 'preinstalled') preinstallEngine(dataHome);
  if (options.onboarded) {
    // A user who has answered Welcome before, so no overlay covers the page.
    // A settings file of an earlier start is kept as it is.
    const appData = path.join(dataHome, identifier);
    const settings = path.join(appData, 'settings.json');
    fs.mkdirSync(appData, { recursive: true });
    if (!fs.existsSync(settings))
      fs.writeFileSync(
        settings,
        JSON.stringify({ onboardingCompleted: true, locale: 'en' }, null, 2),
      );
  }
  if (options.prepare) {
    const appData = path.join(dataHome, identifier);
    fs.mkdirSync(appData, { recursive: true });
    options.prepare(appData);
  }
  const tmp = path.join(work, 'tmp');
  fs.mkdirSync(tmp, { recursive: true });
  const openerDir = path.join(work, 'opener');
  const openedLog = path.join(openerDir, 'opened.txt');
  const openerEnv = {};
  if (options.opener === 'stand-in') {
    fs.mkdirSync(openerDir);
    fs.writeFileSync(
      path.join(openerDir, 'xdg-open'),
      `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\nexit ${options.openerStatus ?? 0}\n`,
      { mode: 0o755 },
    );
    openerEnv.PATH = `${openerDir}:${process.env.PATH}`;
  } else if (options.opener === 'none') {
    openerEnv.PATH = pathWithout('xdg-open', openerDir);
  }

  const display = options.display ?? (await startDisplay());
  const exitFile = path.join(work, 'exit-code');
  const pidFile = path.join(work, 'pid');
  const stderrFile = path.join(work, 'stderr.txt');
  const driverEnv = {
    ...process.env,
    DISPLAY: display.display,
    XDG_DATA_HOME: dataHome,
    TMPDIR: tmp,
    QUORVANE_AUTOMATION: '1',
    QUORVANE_EXIT_FILE: exitFile,
    QUORVANE_PID_FILE: pidFile,
    QUORVANE_STDERR_FILE: options.verbose ? '' : stderrFile,
    QUORVANE_REAL_BINARY: executable,
    GDK_BACKEND: 'x11',
    ...openerEnv,
    ...options.env,
  };
  const { driver, port } = await startDriver(driverEnv, options.verbose);
  const base = `http://127.0.0.1:${port}`;
  const session = await Session.create(base, {
    alwaysMatch: {
      'webkitgtk:browserOptions': {
        binary: path.join(here, 'record-exit.sh'),
        args: [],
      },
    },
  });
  await session.setTimeouts({ script: 120_000 });

  const program = {
    session,
    display: display.display,
    dataHome,
    tmp,
    work,
    appData: path.join(dataHome, identifier),

    /** The window handle whose page lives in the window `label`, or null. */
    async handleOf(label) {
      const current = await session.windowHandle().catch(() => null);
      for (const handle of await session.windowHandles()) {
        await session.switchToWindow(handle);
        const own = await session.execute(
          'return window.__QUORVANE__ && window.__QUORVANE__.label;',
        );
        if (own === label) {
          if (current) await session.switchToWindow(current);
          return handle;
        }
      }
      if (current) await session.switchToWindow(current).catch(() => {});
      return null;
    },

    /** Makes the page of the window `label` the one scripts run in. */
    async use(label) {
      const handle = await this.waitFor(() => this.handleOf(label), {
        what: `the ${label} window`,
      });
      await session.switchToWindow(handle);
    },

    /** Waits until the splash page has handed over, then runs scripts in the main page. */
    async waitForHandOver() {
      await this.use('main');
      // The splash page provisions the engine before it closes; the media commands need it.
      await this.waitFor(async () => (await this.handleOf('splashscreen')) === null, {
        timeout: 60_000,
        what: 'the splash hand-over',
      });
      await this.use('main');
    },

    /**
     * Waits until the media commands answer: provisioning registers the engine just after the
     * splash page has handed over.
     */
    async waitForEngine() {
      await this.waitFor(
        async () => {
          const probe = await this.invoke('probe_video', { path: '/nonexistent.mp4' });
          return !String(probe.value).includes('FfmpegState');
        },
        { timeout: 60_000, what: 'the media engine' },
      );
    },

    /**
     * Waits until the page's native calls are answered and, after a round trip through the
     * shell, until every stand-in opener the program started has ended: the point by which an
     * address the page asked for has been noted.
     */
    async waitForOpeners() {
      await this.waitForAnswers();
      await this.invoke('get_arch');
      await this.waitFor(() => !standInOpenerRunning(openerDir), {
        what: 'the stand-in openers to end',
      });
    },

    /** What the stand-in opener has been asked to open so far, in order. */
    openedAddresses() {
      return fs.existsSync(openedLog)
        ? fs.readFileSync(openedLog, 'utf8').split('\n').filter(Boolean)
        : [];
    },

    /** Calls a command through the page bridge, as the page itself does. */
    async invoke(cmd, args = {}) {
      return session.executeAsync(
        `const [cmd, args, done] = arguments;
         window.__QUORVANE__.invoke(cmd, args).then(
           (value) => done({ ok: true, value }),
           (value) => done({ ok: false, value }));`,
        [cmd, args],
      );
    },

    /**
     * Waits until every native call the page has made is answered and the page has drawn what
     * the answers changed: the point by which anything an answer brings about has happened.
     */
    async waitForAnswers() {
      await this.waitFor(
        () => this.run('return window.__QUORVANE_TEST__.nativeCallsPending() === 0;'),
        { what: "the answers to the page's native calls" },
      );
      await this.inPage('await frame(); return true;');
    },

    /** Runs a script in the current page. */
    run(script, args = []) {
      return session.execute(script, args);
    },

    /**
     * Sets the page's appearance and language as the Settings overlay does: the store's
     * value first, so that the change of the window's colour scheme that follows does not
     * take the appearance back.
     */
    setLook(appearance, locale) {
      // Settles once the language's table is in and the page has been laid out in it: a
      // table loads as a chunk of its own, and on a busy machine a box read before it lands
      // is where the English text was.
      return this.inPage(
        `const [appearance, locale] = arguments;
         t.settingsStore.appearance = appearance;
         t.applyAppearance(appearance);
         t.i18n.locale = locale;
         await t.i18n.ready();
         await frame();
         return true;`,
        [appearance, locale],
      );
    },

    /**
     * From now on keeps every toast the page shows as [type, message], so that a check made
     * on a busy machine does not race the toast's own timer; `toastsShown` reads them.
     */
    recordToasts() {
      return session.execute(
        `const store = window.__QUORVANE_TEST__.toastStore;
         if (!window.__toastsShown) {
           const show = store.show.bind(store);
           store.show = (message, options = {}) => {
             window.__toastsShown.push([options.type ?? 'info', message]);
             return show(message, options);
           };
         }
         window.__toastsShown = [];`,
      );
    },

    toastsShown() {
      return session.execute('return window.__toastsShown;');
    },

    /**
     * Runs `body` in the page as an async function and answers what it settles to (a throw
     * answers { thrown }). In it `t` is the page stores and `frame()` waits for a paint.
     */
    inPage(body, args = []) {
      return session.executeAsync(
        `const done = arguments[arguments.length - 1];
         const t = window.__QUORVANE_TEST__;
         const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 30)));
         Promise.resolve().then(async () => { ${body} }).then(done, (e) => done({ thrown: String(e) }));`,
        args,
      );
    },

    /**
     * Polls `probe` until it answers something truthy. The limit only bounds a wait that
     * would otherwise never end: a busy machine may take minutes where a quiet one takes
     * a second.
     */
    async waitFor(probe, { timeout = 180_000, interval = 100, what = 'the condition' } = {}) {
      const deadline = Date.now() + timeout;
      let last;
      for (;;) {
        try {
          last = await probe();
          if (last) return last;
        } catch (error) {
          // A session the driver has dropped answers nothing ever again.
          if (error?.body?.value?.error === 'invalid session id')
            throw new Error(
              `the driver lost its session while waiting for ${what}${this.endedNote()}`,
            );
          last = error;
        }
        if (Date.now() > deadline)
          throw new Error(`timed out waiting for ${what}: ${last}${this.endedNote()}`);
        await sleep(interval); // the poll
      }
    },

    /** Saves a PNG of the current page under the artefacts folder. */
    async screenshot(name) {
      fs.mkdirSync(artifactsDir, { recursive: true });
      const file = path.join(artifactsDir, `${name}.png`);
      // The views paint on the CPU, and the driver's snapshot waits for the next paint, which
      // a page standing still never makes: a dot all but transparent keeps it painting.
      await session.execute(
        `const dot = document.createElement('div');
         dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;' +
           'pointer-events:none;background:rgb(0 0 0 / 0.01);z-index:2147483647';
         document.documentElement.append(dot);
         let step = 0;
         const timer = setInterval(() => (dot.style.left = (step++ % 2) + 'px'), 16);
         window.__quorvaneShotDone = () => (clearInterval(timer), dot.remove());`,
      );
      let png;
      try {
        png = await session.screenshot();
      } finally {
        await session.execute('window.__quorvaneShotDone?.();').catch(() => {});
      }
      fs.writeFileSync(file, Buffer.from(png, 'base64'));
      return file;
    },

    /** Saves a PNG of the whole display (what a user sees, windows and all). */
    screenshotScreen(name) {
      fs.mkdirSync(artifactsDir, { recursive: true });
      const file = path.join(artifactsDir, `${name}.png`);
      execFileSync('import', ['-display', display.display, '-window', 'root', file]);
      return file;
    },

    /** The program's process id (the wrapper notes it once it has started it). */
    pid() {
      return Number(fs.readFileSync(pidFile, 'utf8').trim());
    },

    /** The folder of the program's own FFmpeg and FFprobe, which it runs by these paths. */
    engineDir: path.join(dataHome, identifier, 'ffmpeg'),

    /** Where the program has ended meanwhile: its exit code and the end of its standard error. */
    endedNote() {
      const code = this.exitCode();
      if (code === null) return '';
      let words = '';
      try {
        words = fs.readFileSync(stderrFile, 'utf8').trim().split('\n').slice(-5).join(' | ');
      } catch {
        // Nothing written, or the output went to the terminal.
      }
      return ` (the program had ended with code ${code}${words ? `; it wrote: ${words}` : ''})`;
    },

    /** The program's exit code once it has ended, or null while it runs. */
    exitCode() {
      return fs.existsSync(exitFile) ? Number(fs.readFileSync(exitFile, 'utf8').trim()) : null;
    },

    async waitForExit(timeout = 60_000) {
      return this.waitFor(
        () => {
          const code = this.exitCode();
          return code === null ? null : { code };
        },
        { timeout, what: 'the program to exit' },
      ).then((r) => r.code);
    },

    async close() {
      try {
        await session.quit().catch((error) => {
          // A program the test has ended takes its session with it.
          if (this.exitCode() === null) throw error;
        });
      } finally {
        driver.kill('SIGTERM');
        if (fs.existsSync(pidFile)) {
          const pid = Number(fs.readFileSync(pidFile, 'utf8').trim());
          try {
            process.kill(pid, 'SIGKILL');
          } catch {
            // Already gone.
          }
          // The wrapper writes the exit code into the work folder once the program has
          // gone; removing the folder before then races with that write.
          await this.waitForExit(5_000).catch(() => {});
        }
        if (driver.exitCode === null && driver.signalCode === null) {
          // Its end, for at most five seconds: the folder goes either way.
          await Promise.race([once(driver, 'exit'), sleep(5_000)]);
        }
        if (!options.display) display.process.kill('SIGTERM');
        fs.rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      }
    },
  };
  return program;
}
