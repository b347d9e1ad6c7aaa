import { describe, expect, it } from 'vitest';
import {
  KnownPaths,
  isPathLike,
  pathPlaceholder,
  scrubEvent,
  scrubPaths,
  scrubReport,
} from './reportPaths';

// Every shape of text that names a person, in any case: what the page sends must hold none.
const PRIVATE = /jane|doe|patients|clinic|private|holiday|secret/i;

describe('scrubPaths with nothing remembered', () => {
  it.each([
    [
      'ffprobe could not read /home/jane/Videos/Jane Doe - private clinic visit.mp4: Permission denied',
      'ffprobe could not read <path>.mp4: Permission denied',
    ],
    ['"/home/jane/a b/clip (1).MOV" cannot be read', '"<path>.MOV" cannot be read'],
    ['Cannot open /home/jane/Videos for writing.', 'Cannot open <path>.'],
    ['Unreadable file (/srv/x/y.mkv).', 'Unreadable file (<path>.mkv).'],
    ['copy /a/b.mp4 to /c/d.webm failed', 'copy <path>.mp4 to <path>.webm failed'],
    ['out=~/Movies/holiday.mp4; code 1', 'out=<path>.mp4; code 1'],
    ['relative ./clips/a.mp4 and ../b.txt', 'relative <path>.mp4 and <path>.txt'],
    ['C:\\Users\\Jane\\Desktop\\visit.mp4: denied', '<path>.mp4: denied'],
    ['share \\\\server\\videos\\visit.avi gone', 'share <path>.avi gone'],
    ['at file:///home/jane/x.mp4 now', 'at <path>.mp4 now'],
    ['holiday.mp4 is not a video', '<path>.mp4 is not a video'],
    ["probe of 'notes.txt' failed", "probe of '<path>.txt' failed"],
    ['/tmp/quorvane-thumbs-12/frame_1.000.png', '<path>.png'],
    // Right after a mark that joins it to a word.
    ['Cannot open </home/jane/clinic.mp4>', 'Cannot open <<path>.mp4>'],
    ['probe@/home/jane/app.js:12:5', 'probe@<path>.js:12:5'],
    // A folder whose name holds ": ", and folders without an extension.
    [
      'The output folder /media/x/Patients: Jane Doe is on a disk that is read-only.',
      'The output folder <path> is on a disk that is read-only.',
    ],
    [
      'The output folder /home/jane/gone does not exist.',
      'The output folder <path> does not exist.',
    ],
    ['/srv/x/Jane Doe private is gone', '<path> is gone'],
    ["/srv/Jane's Videos/Doe.mp4 cannot be read", '<path>.mp4 cannot be read'],
    ['/srv/backup.mp4 copies/Doe private.mp4 is gone', '<path>.mp4 is gone'],
    // JSON's escaped slashes, inside a JSON text and alone.
    ['{"path":"\\/home\\/x\\/Jane Doe"}', '{"path":"<path>"}'],
    ['at \\/home\\/x\\/Jane Doe private', 'at <path>'],
    // An "extension" that is a piece of a name is not kept.
    ['/srv/Jane.Doe private is gone', '<path> is gone'],
    // What is no path stays: addresses, versions, numbers, ratios, plain words.
    ['https://quorvane.tindrel.com/releases/latest.json', null],
    ['quorvane://localhost/assets/index-abc.js:12:5', null],
    ['version 1.2.1 at 0.5x, 16:9 and 4/3, 30 fps', null],
    ['Failed to spawn ffmpeg: not found', null],
    ['a/b c', null],
  ])('%s', (text, expected) => {
    expect(scrubPaths(text, new KnownPaths())).toBe(expected ?? text);
  });

  it.each([
    ['/home/jane/visit.mp4', '<path>.mp4'],
    ['C:\\a\\b.tar.gz', '<path>.gz'],
    ['/home/jane/Videos', '<path>'],
    ['/home/jane/Jane.Doe', '<path>'],
    ['visit', '<path>'],
  ])('the placeholder of %s keeps only a known extension', (path, placeholder) => {
    expect(pathPlaceholder(path)).toBe(placeholder);
  });

  it.each([
    ['/v/a.mov', true],
    ['Jane Doe - visit.mp4', true],
    ['C:\\x', true],
    ['balanced', false],
    ['1.2.1', false],
    ['two\nlines.mp4', false],
  ])('%s is a path or a name: %s', (text, expected) => {
    expect(isPathLike(text)).toBe(expected);
  });
});

describe('scrubPaths with the paths the page handled', () => {
  const known = new KnownPaths();
  known.rememberIn({
    inputPath: '/home/jane/Videos/Jane Doe - private clinic visit.mp4',
    outputPath: '/media/x/Patients: Jane Doe/visit-squeezed.mp4',
    folder: '/home/jane/gone',
    watermarkPath: 'C:\\Users\\Doe\\secret logo.png',
    notAPath: 'Jane Doe',
  });

  it.each([
    // Wherever a whole path, one of its folders or its names stands, in any case.
    [
      'The output folder /media/x/Patients: Jane Doe is on a disk that is read-only.',
      'The output folder <path> is on a disk that is read-only.',
    ],
    ['Patients: Jane Doe: No space left', '<path>: No space left'],
    ['jane doe - PRIVATE CLINIC VISIT.MP4 could not be read', '<path>.MP4 could not be read'],
    ['user jane, folder gone', 'user <path>, folder <path>'],
    ['logo: secret logo.png', 'logo: <path>.png'],
    // A remembered folder with more of a path after it takes that path along.
    ['/home/jane/gone/Doe private notes is missing', '<path> is missing'],
    ['/media/x/Patients: Jane Doe/other.mp4: denied', '<path>.mp4: denied'],
    // Escaped as JSON, percent-encoded, or in a file address.
    ['{"to":"\\/home\\/jane\\/gone"}', '{"to":"<path>"}'],
    ['file:///home/jane/Videos/Jane%20Doe%20-%20private%20clinic%20visit.mp4', 'file://<path>.mp4'],
    ['C:\\\\Users\\\\Doe\\\\secret logo.png', '<path>.png'],
    // A name only where it is a whole word: other words that hold it stay.
    ['janedoe and gonely', null],
  ])('%s', (text, expected) => {
    const scrubbed = scrubPaths(text, known);
    expect(scrubbed).toBe(expected ?? text);
  });
});

describe('scrubReport', () => {
  it('scrubs every key and text of a report, and the context’s names wherever they recur', () => {
    const known = new KnownPaths();
    const path = '/home/jane/Videos/Jane Doe - private clinic visit.mp4';
    const report = {
      body: {
        trace: {
          exception: { class: 'Error', message: `Cannot read ${path}`, description: path },
          frames: [{ filename: 'quorvane://localhost/assets/index-abc.js', lineno: 3 }],
          extra: { context: 'probeVideo', path, [path]: 1 },
        },
        telemetry: [{ body: { message: `[Rollbar] Error: Jane Doe - private clinic visit.mp4` } }],
      },
      custom: { context: 'probeVideo', path, count: 2, nested: [{ name: 'Jane Doe.mov' }] },
      notifier: { diagnostic: { raw_error: { message: `Cannot read ${path}` } } },
      request: { url: 'quorvane://localhost/index.html' },
    };
    scrubReport(report, report.custom, known);
    expect(JSON.stringify(report)).not.toMatch(/Jane|clinic|home|Videos/);
    expect(report.body.trace.exception.message).toBe('Cannot read <path>.mp4');
    expect(report.custom).toEqual({
      context: 'probeVideo',
      path: '<path>.mp4',
      count: 2,
      nested: [{ name: '<path>.mov' }],
    });
    expect(report.body.trace.extra).toEqual({
      context: 'probeVideo',
      path: '<path>.mp4',
      '<path>.mp4': 1,
    });
    expect(report.body.telemetry[0].body.message).toBe('[Rollbar] Error: <path>.mp4');
    expect(report.body.trace.frames[0].filename).toBe('quorvane://localhost/assets/index-abc.js');
    expect(report.request.url).toBe('quorvane://localhost/index.html');

    // A later report, whose telemetry repeats the earlier one's line, knows the names too.
    const line = 'Error: Jane Doe - private clinic visit.mp4 could not be read';
    const later = { body: { telemetry: [{ body: { message: line } }] } };
    scrubReport(later, undefined, known);
    expect(JSON.stringify(later)).not.toMatch(PRIVATE);
  });

  it('keeps the report’s own field names, even those a folder shares', () => {
    const known = new KnownPaths();
    known.remember('/data/body/Jane Doe');
    const report = { data: { body: 'in /data/body/Jane Doe', 'Jane Doe': 'a name as a key' } };
    scrubReport(report, undefined, known);
    expect(report).toEqual({ data: { body: 'in <path>', '<path>': 'a name as a key' } });
  });

  it('drops what nests deeper than a report does, and survives a loop', () => {
    let deep: Record<string, unknown> = { leaf: '/home/jane/a.mp4' };
    for (let i = 0; i < 100; i++) deep = { deep };
    const looped: Record<string, unknown> = { path: '/home/jane/b.mp4' };
    looped.self = looped;
    const report = { custom: deep, looped };
    expect(() => scrubReport(report, report.custom, new KnownPaths())).not.toThrow();
    expect(looped.path).toBe('<path>.mp4');
    expect(JSON.stringify(report.custom)).not.toContain('jane');
  });
});

describe('scrubEvent', () => {
  it('answers a scrubbed copy and leaves the caller’s properties as they are', () => {
    const known = new KnownPaths();
    known.remember('/media/x/Patients: Jane Doe/visit-squeezed.mp4');
    const props = {
      error: 'The output folder /media/x/Patients: Jane Doe is on a disk that is read-only.',
      '/home/jane/Doe.mp4': 'key',
    };
    expect(scrubEvent(props, known)).toEqual({
      error: 'The output folder <path> is on a disk that is read-only.',
      '<path>.mp4': 'key',
    });
    expect(props.error).toContain('Jane Doe');
  });
});
