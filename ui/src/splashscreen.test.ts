// The splash page's script, run against its own markup with a recorded bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import page from '../public/splashscreen.html?raw';
import script from '../public/splashscreen.js?raw';

interface Call {
  cmd: string;
  args: unknown;
}

let calls: Call[];
let progress: ((event: { event: string; payload: unknown }) => void) | null;
let answers: Map<string, () => Promise<unknown>>;

function startPage() {
  const parsed = new DOMParser().parseFromString(page, 'text/html');
  // The markup's own script tag is left out: the script is run below, against this page.
  for (const tag of parsed.querySelectorAll('script')) tag.remove();
  document.body.innerHTML = parsed.body.innerHTML;
  const bridge = {
    invoke: (cmd: string, args: unknown) => {
      calls.push({ cmd, args });
      return answers.get(cmd)?.() ?? new Promise(() => {});
    },
    listen: async (event: string, handler: typeof progress) => {
      if (event === 'setup-progress') progress = handler;
      return () => {};
    },
    label: 'splashscreen',
  };
  // The page's own window and document, so that each test starts from a fresh page.
  let loaded: (() => void) | undefined;
  const pageDocument = {
    getElementById: (id: string) => document.getElementById(id),
    addEventListener: (type: string, fn: () => void) => {
      if (type === 'DOMContentLoaded') loaded = fn;
    },
  };
  new Function('window', 'document', script)({ __QUORVANE__: bridge }, pageDocument);
  loaded!();
}

const send = (payload: unknown) => progress!({ event: 'setup-progress', payload });
const el = (id: string) => document.getElementById(id)!;
const shown = (id: string) => !el(id).classList.contains('hidden');
const visible = (id: string) => el(id).classList.contains('visible');
const commands = () => calls.map((c) => c.cmd);
const stepClass = (id: string) => el(`step-${id}`).className;
const hasCheck = (id: string) => el(`icon-${id}`).querySelector('.check-svg') !== null;
// Lets the page's promise chains settle; the timers are fake.
const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout'] });
  calls = [];
  progress = null;
  answers = new Map();
});

afterEach(() => vi.useRealTimers());

describe('the splash page', () => {
  it('subscribes, runs setup and shows only the loader on the fast path', () => {
    startPage();
    expect(progress).not.toBeNull();
    expect(commands()).toEqual(['run_setup']);
    send({ type: 'initializing' });
    send({ type: 'checking' });
    send({ type: 'ready' });
    expect(shown('loading-indicator')).toBe(true);
    expect(shown('checklist')).toBe(false);
    vi.advanceTimersByTime(299);
    expect(commands()).toEqual(['run_setup']);
    vi.advanceTimersByTime(1);
    expect(commands()).toEqual(['run_setup', 'close_splashscreen']);
  });

  it('walks the checklist through a download', () => {
    startPage();
    send({ type: 'initializing' });
    send({ type: 'checking' });
    send({ type: 'downloading', percent: 42.345, downloaded: 12, total: 78 });
    expect(shown('loading-indicator')).toBe(false);
    expect(shown('checklist')).toBe(true);
    expect([stepClass('init'), stepClass('check'), stepClass('download')]).toEqual([
      'step done',
      'step done',
      'step active',
    ]);
    expect(hasCheck('init') && hasCheck('check')).toBe(true);
    expect(stepClass('extract')).toBe('step dim');
    expect(visible('progress-wrap')).toBe(true);
    expect(el('progress-bar').style.width).toBe('42.3%');
    expect(el('progress-detail').textContent).toBe('12 MB / 78 MB');

    send({ type: 'downloading', percent: 100, downloaded: 78, total: 78 });
    expect(el('progress-bar').style.width).toBe('100.0%');
    expect(el('progress-detail').textContent).toBe('78 MB / 78 MB');

    send({ type: 'extracting' });
    expect(stepClass('download')).toBe('step done');
    expect(visible('progress-wrap')).toBe(false);
    expect(stepClass('extract')).toBe('step active');
    send({ type: 'verifying' });
    expect([stepClass('extract'), stepClass('verify')]).toEqual(['step done', 'step active']);
    send({ type: 'ready' });
    expect(stepClass('verify')).toBe('step done');
    expect(hasCheck('verify')).toBe(true);
    vi.advanceTimersByTime(300);
    expect(commands()).toEqual(['run_setup', 'close_splashscreen']);
  });

  it('shows a total of 0 when the server gives no size', () => {
    startPage();
    send({ type: 'downloading', percent: 0, downloaded: 12, total: 0 });
    expect(el('progress-detail').textContent).toBe('12 MB / 0 MB');
  });

  it('ignores extracting and verifying without a download', () => {
    startPage();
    send({ type: 'extracting' });
    send({ type: 'verifying' });
    send({ type: 'something-new' });
    expect(shown('loading-indicator')).toBe(true);
    expect(shown('checklist')).toBe(false);
    expect(stepClass('extract')).toBe('step dim');
  });

  it('ignores every payload after ready', () => {
    startPage();
    send({ type: 'ready' });
    send({ type: 'downloading', percent: 5, downloaded: 1, total: 2 });
    send({ type: 'error', message: 'late' });
    expect(shown('checklist')).toBe(false);
    expect(visible('error-wrap')).toBe(false);
  });

  it('shows only the error block for an error before any download', () => {
    startPage();
    send({
      type: 'error',
      message: 'Checksums request failed with status: 500 Internal Server Error',
    });
    expect(shown('loading-indicator')).toBe(false);
    expect(shown('checklist')).toBe(false);
    expect(visible('error-wrap')).toBe(true);
    expect(el('error-msg').textContent).toBe(
      'Checksums request failed with status: 500 Internal Server Error',
    );
  });

  it('hides the checklist and the bar for an error during the download', () => {
    startPage();
    send({ type: 'downloading', percent: 10, downloaded: 8, total: 78 });
    send({ type: 'error', message: 'Download failed: HTTP 404 Not Found' });
    expect(shown('checklist')).toBe(false);
    expect(visible('progress-wrap')).toBe(false);
    expect(shown('loading-indicator')).toBe(false);
    expect(visible('error-wrap')).toBe(true);
  });

  it.each([{ message: '' }, {}])('falls back to a generic text for %j', (extra) => {
    startPage();
    send({ type: 'error', ...extra });
    expect(el('error-msg').textContent).toBe(
      'Setup failed. Please check your internet connection.',
    );
  });

  it('shows the failure of run_setup itself', async () => {
    answers.set('run_setup', () => Promise.reject('run_setup failed: no engine'));
    startPage();
    await flush();
    expect(visible('error-wrap')).toBe(true);
    expect(el('error-msg').textContent).toBe('run_setup failed: no engine');
  });

  it('starts a new attempt from the loader on Retry', async () => {
    startPage();
    send({ type: 'downloading', percent: 50, downloaded: 39, total: 78 });
    send({ type: 'extracting' });
    send({ type: 'error', message: 'Failed to extract' });
    el('btn-retry').click();
    expect(commands()).toEqual(['run_setup', 'retry_setup']);
    expect(shown('loading-indicator')).toBe(true);
    expect(shown('checklist')).toBe(false);
    expect(visible('error-wrap')).toBe(false);
    for (const id of ['init', 'check', 'download', 'extract', 'verify'])
      expect(stepClass(id)).toBe('step dim');

    // The steps come back only with the next download.
    send({ type: 'initializing' });
    expect(shown('checklist')).toBe(false);
    send({ type: 'downloading', percent: 1, downloaded: 1, total: 78 });
    expect([stepClass('init'), stepClass('check'), stepClass('download')]).toEqual([
      'step done',
      'step done',
      'step active',
    ]);
  });

  it('shows a failing retry as an error again', async () => {
    startPage();
    send({ type: 'error', message: 'first' });
    answers.set('retry_setup', () => Promise.reject('second'));
    el('btn-retry').click();
    await flush();
    expect(visible('error-wrap')).toBe(true);
    expect(el('error-msg').textContent).toBe('second');
  });

  it.each([
    ['closing main works', () => Promise.resolve(null)],
    ['closing main fails', () => Promise.reject('window "main" not found')],
  ])('quits by closing both windows when %s', async (_, closeMain) => {
    startPage();
    send({ type: 'error', message: 'offline' });
    let first = true;
    answers.set('plugin:window|close', () => {
      const answer = first ? closeMain() : Promise.resolve(null);
      first = false;
      return answer;
    });
    el('btn-quit').click();
    await flush();
    expect(calls.slice(1)).toEqual([
      { cmd: 'plugin:window|close', args: { label: 'main' } },
      { cmd: 'plugin:window|close', args: { label: 'splashscreen' } },
    ]);
    expect(commands()).not.toContain('close_splashscreen');
  });
});
