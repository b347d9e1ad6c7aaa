// Usage analytics in the real program: the page's consent decides whether an event reaches
// the shell at all, and the shell's client delivers what it gets, in order, with the key.
// Takes the distribution-port: the analytics address is on the local mirror's port.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { makeClip } from './lib/clips.mjs';
import { launch } from './lib/quorvane.mjs';
import { buildSetting, startAnalyticsStandIn, waitForEvent } from './analytics_stand_in.mjs';

let program;
let service;
// A home folder of the user jane's, and a place outside it for a folder on a read-only disk.
const places = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-privacy-'));
const home = path.join(places, 'home', 'jane');
const readOnly = path.join(places, 'media', 'x', 'Patients: Jane Doe');
let unmount = null;

before(async () => {
  fs.mkdirSync(home, { recursive: true });
  service = await startAnalyticsStandIn();
  program = await launch({ engine: 'preinstalled', env: { HOME: home } });
  await program.use('main');
  await program.waitFor(() => program.run('return !!window.__QUORVANE_TEST__;'), {
    what: 'the page stores',
  });
});

after(async () => {
  try {
    await program?.close();
  } finally {
    await service?.stop();
    unmount?.();
    fs.rmSync(places, { recursive: true, force: true });
  }
});

test('events sent while analytics is off never reach the shell; on, they arrive in order', async () => {
  // One synchronous script, so the settings load of the page cannot interleave.
  await program.run(`
    const { settingsStore, trackEvent } = window.__QUORVANE_TEST__;
    settingsStore.analyticsEnabled = false;
    trackEvent('e2e_off_first');
    trackEvent('e2e_off_second', { n: 2 });
    settingsStore.analyticsEnabled = true;
    trackEvent('e2e_on_first', { step: 1 });
    trackEvent('e2e_on_second');
    trackEvent('e2e_on_third', { step: 'three', ok: true });
    settingsStore.analyticsEnabled = false;
    trackEvent('e2e_off_third');`);

  await waitForEvent(program, service, (e) => e.name === 'e2e_on_third', 'the last event');
  // The client keeps the page's order, so anything sent before would have arrived first.
  const events = service.events();
  assert.deepEqual(
    events.map((e) => e.name),
    ['e2e_on_first', 'e2e_on_second', 'e2e_on_third'],
  );
  assert.deepEqual(
    events.map((e) => e.props),
    [{ step: 1 }, {}, { step: 'three', ok: true }],
  );
  for (const event of events) {
    assert.deepEqual(Object.keys(event), [
      'name',
      'props',
      'timestamp',
      'sessionId',
      'appVersion',
      'os',
    ]);
    assert.equal(event.appVersion, '1.2.1');
    assert.equal(event.sessionId, events[0].sessionId);
  }
  const key = buildSetting('QUORVANE_ANALYTICS_KEY');
  assert.ok(
    service.batches.every((b) => b.appKey === key),
    'every batch carries the application key',
  );
  assert.ok(service.batches.every((b) => b.contentType === 'application/json'));
});

test('a refused event is logged by the page and does not disturb it', async () => {
  const answer = await program.invoke('plugin:analytics|track_event', {
    name: 'bad',
    props: [1],
  });
  assert.equal(answer.ok, false);
  assert.match(answer.value, /`props`/);
  // The page helper swallows failures: it returns at once and nothing is thrown.
  const thrown = await program.run(`
    const { settingsStore, trackEvent } = window.__QUORVANE_TEST__;
    settingsStore.analyticsEnabled = true;
    try { trackEvent('e2e_after_refusal', ['not', 'a', 'map']); return null; }
    catch (e) { return String(e); }
    finally { settingsStore.analyticsEnabled = false; }`);
  assert.equal(thrown, null);
});

test('error reports leave only while allowed, with the build token and the context', async () => {
  const report = (message) =>
    program.run(
      `window.__QUORVANE_TEST__.errorReporting.reportError(arguments[0], { context: 'probeVideo', path: '/v/clip.mov' });`,
      [message],
    );
  // Not allowed: no reporter starts and nothing leaves.
  await program.run(`const { settingsStore, errorReporting } = window.__QUORVANE_TEST__;
    settingsStore.errorReportingEnabled = false;
    errorReporting.initErrorReporting();`);
  await report('e2e report while off');

  await program.run(`const { settingsStore, errorReporting } = window.__QUORVANE_TEST__;
    settingsStore.errorReportingEnabled = true;
    errorReporting.ensureErrorReporting();`);
  await report('e2e report while on');
  const sent = await program.waitFor(
    () => service.reports.find((r) => JSON.stringify(r.body).includes('e2e report while on')),
    { what: 'the error report' },
  );
  const text = JSON.stringify(sent.body);
  assert.ok(text.includes('"context":"probeVideo"'), 'the context travels as custom data');
  assert.ok(text.includes('"code_version":"1.2.1"'));
  const token = buildSetting('QUORVANE_ERROR_REPORT_TOKEN');
  assert.ok(
    sent.headers['x-rollbar-access-token'] === token || text.includes(token),
    'the report carries the build token',
  );

  await program.run(`const { settingsStore, errorReporting } = window.__QUORVANE_TEST__;
    errorReporting.stopErrorReporting();
    settingsStore.errorReportingEnabled = false;`);
  await report('e2e report after stop');
  // A report sent after the first one would have arrived by the time a fresh one does.
  await program.run(`const { settingsStore, errorReporting } = window.__QUORVANE_TEST__;
    settingsStore.errorReportingEnabled = true;
    errorReporting.ensureErrorReporting();
    errorReporting.reportError('e2e marker', { context: 'probeVideo', path: '/v/m.mov' });
    errorReporting.stopErrorReporting();
    settingsStore.errorReportingEnabled = false;`);
  await program.waitFor(
    () => service.reports.find((r) => JSON.stringify(r.body).includes('e2e marker')),
    { what: 'the marker report' },
  );
  const all = service.reports.map((r) => JSON.stringify(r.body));
  assert.equal(all.filter((t) => t.includes('while off')).length, 0);
  assert.equal(all.filter((t) => t.includes('after stop')).length, 0);
});

test('an error report carries no path or file name, only their extensions', async () => {
  const name = 'Jane Doe - private clinic visit.mp4';
  const where = `/home/jane/Videos/${name}`;
  await program.run(
    `const [where, name] = arguments;
     const { settingsStore, errorReporting } = window.__QUORVANE_TEST__;
     settingsStore.errorReportingEnabled = true;
     errorReporting.ensureErrorReporting();
     errorReporting.reportError('e2e unreadable ' + where + ': Permission denied', { context: 'probeVideo', path: where });
     errorReporting.reportError(new Error('e2e bulk failed for ' + name), { context: 'bulkCompress', file: name });`,
    [where, name],
  );
  const probe = await program.waitFor(
    () => service.reports.find((r) => JSON.stringify(r.body).includes('e2e unreadable')),
    { what: 'the probe report' },
  );
  const bulk = await program.waitFor(
    () => service.reports.find((r) => JSON.stringify(r.body).includes('e2e bulk failed')),
    { what: 'the bulk report' },
  );
  await program.run(`const { settingsStore, errorReporting } = window.__QUORVANE_TEST__;
    errorReporting.stopErrorReporting();
    settingsStore.errorReportingEnabled = false;`);
  for (const report of [probe, bulk]) {
    const text = JSON.stringify(report.body);
    assert.doesNotMatch(text, /Jane|clinic|\/home|Videos/, text);
    assert.ok(text.includes('<path>.mp4'), 'the extension stays');
  }
  assert.equal(probe.body.data.custom.path, '<path>.mp4');
  assert.equal(bulk.body.data.custom.file, '<path>.mp4');
  assert.match(
    JSON.stringify(probe.body.data.body),
    /e2e unreadable <path>\.mp4: Permission denied/,
  );
});

/** A folder nobody can write into: a read-only disk where one can be mounted, else mode 0555. */
function makeReadOnly(folder) {
  fs.mkdirSync(folder, { recursive: true });
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'ro,size=64k', 'tmpfs', folder], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    unmount = () => execFileSync('umount', ['-l', folder]);
  } catch {
    // Mounting needs root, and a folder's mode holds for anyone else.
    fs.chmodSync(folder, 0o555);
  }
}

test('nothing that leaves the machine names a file, a folder or the user', async () => {
  const name = 'Jane Doe - private clinic visit.mp4';
  fs.mkdirSync(path.join(home, 'Videos'));
  const clip = makeClip(path.join(home, 'Videos', name), { seconds: 1, size: '160x90' });
  const notAVideo = path.join(home, 'Downloads', name);
  fs.mkdirSync(path.dirname(notAVideo), { recursive: true });
  fs.writeFileSync(notAVideo, 'notes of the visit, no video');
  makeReadOnly(readOnly);
  const missing = path.join(home, 'gone');
  const output = (folder) => path.join(folder, 'Jane Doe - private clinic visit-squeezed.mp4');
  // prettier-ignore
  const settingsFor = (outputPath) => ({
    inputPath: clip, outputPath, width: 160, crf: 35, preset: 'ultrafast', keepAudio: false,
    audioBitrate: '128k', maxFps: 0, trimStart: 0, trimEnd: 0, cropW: 0, cropH: 0, cropX: 0,
    cropY: 0, watermarkPath: '', watermarkPosition: '', watermarkOpacity: 0, watermarkScale: 0,
  });
  await program.waitForEngine();
  const firstRequest = service.requests.length;
  const failures = await program.inPage(
    `const [clip, notAVideo, outputs] = arguments;
     t.settingsStore.analyticsEnabled = true;
     t.settingsStore.errorReportingEnabled = true;
     await t.errorReporting.ensureErrorReporting();
     await t.screenStore.loadSingleFile(notAVideo);
     const failures = [t.probeStore.error];
     await t.screenStore.loadSingleFile(clip);
     for (const outputPath of outputs) {
       t.screenStore.startSingleCompression({ ...arguments[3], outputPath });
       while (t.screenStore.screen === 'compressing') await frame();
       failures.push(t.compressionStore.error);
     }
     // An uncaught error later on: its telemetry repeats the reports made before it.
     setTimeout(() => { throw new Error('e2e late failure after ' + notAVideo); }, 0);
     return failures;`,
    [clip, notAVideo, [output(missing), output(readOnly)], settingsFor('')],
  );
  // The native texts named the paths, so the scrubbing had something to do.
  assert.equal(failures.length, 3, JSON.stringify(failures));
  assert.ok(failures[0].includes(notAVideo), failures[0]);
  assert.ok(failures[1].includes(`The output folder ${missing} does not exist.`), failures[1]);
  assert.ok(failures[2].includes(`The output folder ${readOnly} is `), failures[2]);

  const failed = () => service.events().filter((e) => e.name === 'compression_failed');
  await program.waitFor(() => failed().length === 2, { what: 'both compression_failed events' });
  await program.waitFor(
    () => service.reports.find((r) => JSON.stringify(r.body).includes('e2e late failure')),
    { what: 'the report of the uncaught error' },
  );
  await program.run(`const { settingsStore, errorReporting } = window.__QUORVANE_TEST__;
    errorReporting.stopErrorReporting();
    settingsStore.errorReportingEnabled = false;
    settingsStore.analyticsEnabled = false;`);

  const [missingText, readOnlyText] = failed().map((e) => e.props.error);
  assert.equal(missingText, 'The output folder <path> does not exist.');
  assert.match(
    readOnlyText,
    /^The output folder <path> is (on a disk that is read-only|not writable)\.$/,
  );
  const late = service.reports.find((r) => JSON.stringify(r.body).includes('e2e late failure'));
  const telemetry = JSON.stringify(late.body.data.body.telemetry ?? []);
  assert.match(telemetry, /<path>\.mp4/, 'the earlier reports are in the telemetry, scrubbed');
  for (const request of service.requests.slice(firstRequest)) {
    const text = request.toString('utf8');
    assert.doesNotMatch(text, /^content-encoding:/im, 'a body is sent as it is');
    for (const word of ['jane', 'Jane', 'Patients', 'Doe', 'clinic', home])
      assert.ok(!text.includes(word), `"${word}" left the machine in:\n${text}`);
  }
});
