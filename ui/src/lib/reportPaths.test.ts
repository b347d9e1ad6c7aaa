import { describe, expect, it } from 'vitest';
import { isPathLike, pathPlaceholder, scrubPaths, scrubReport } from './reportPaths';

describe('scrubPaths', () => {
  it.each([
    [
      'ffprobe could not read /home/jane/Videos/Jane Doe - private clinic visit.mp4: Permission denied',
      'ffprobe could not read <path>.mp4: Permission denied',
    ],
    ['"/home/jane/a b/clip (1).MOV" cannot be read', '"<path>.MOV" cannot be read'],
    ['Cannot open /home/jane/Videos for writing.', 'Cannot open <path> for writing.'],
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
    // What is no path stays: addresses, versions, numbers, ratios, plain words.
    ['https://quorvane.tindrel.com/releases/latest.json', null],
    ['quorvane://localhost/assets/index-abc.js:12:5', null],
    ['version 1.2.1 at 0.5x, 16:9 and 4/3, 30 fps', null],
    ['Failed to spawn ffmpeg: not found', null],
    ['a/b c', null],
  ])('%s', (text, expected) => {
    expect(scrubPaths(text)).toBe(expected ?? text);
  });

  it('replaces known names wherever they stand, before looking for others', () => {
    const name = 'Jane Doe - private clinic visit.mp4';
    expect(scrubPaths(`${name} could not be read`, [name])).toBe('<path>.mp4 could not be read');
    expect(scrubPaths(`Jane's ${name}!`, [name])).toBe("Jane's <path>.mp4!");
  });

  it.each([
    ['/home/jane/visit.mp4', '<path>.mp4'],
    ['C:\\a\\b.tar.gz', '<path>.gz'],
    ['/home/jane/Videos', '<path>'],
    ['visit', '<path>'],
  ])('the placeholder of %s keeps only the extension', (path, placeholder) => {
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

describe('scrubReport', () => {
  it('scrubs every text of a report, and the context’s names wherever they recur', () => {
    const path = '/home/jane/Videos/Jane Doe - private clinic visit.mp4';
    const report = {
      body: {
        trace: {
          exception: { class: 'Error', message: `Cannot read ${path}`, description: path },
          frames: [{ filename: 'quorvane://localhost/assets/index-abc.js', lineno: 3 }],
          extra: { context: 'probeVideo', path },
        },
        telemetry: [{ body: { message: `[Rollbar] Error: Jane Doe - private clinic visit.mp4` } }],
      },
      custom: { context: 'probeVideo', path, count: 2, nested: [{ name: 'Jane Doe.mov' }] },
      notifier: { diagnostic: { raw_error: { message: `Cannot read ${path}` } } },
      request: { url: 'quorvane://localhost/index.html' },
    };
    scrubReport(report, report.custom);
    const sent = JSON.stringify(report);
    expect(sent).not.toMatch(/Jane|clinic|home|Videos/);
    expect(report.body.trace.exception.message).toBe('Cannot read <path>.mp4');
    expect(report.custom).toEqual({
      context: 'probeVideo',
      path: '<path>.mp4',
      count: 2,
      nested: [{ name: '<path>.mov' }],
    });
    expect(report.body.telemetry[0].body.message).toBe('[Rollbar] Error: <path>.mp4');
    expect(report.body.trace.frames[0].filename).toBe('quorvane://localhost/assets/index-abc.js');
    expect(report.request.url).toBe('quorvane://localhost/index.html');
  });

  it('drops what nests deeper than a report does', () => {
    let deep: Record<string, unknown> = { leaf: '/home/jane/a.mp4' };
    for (let i = 0; i < 100; i++) deep = { deep };
    const report = { custom: deep };
    expect(() => scrubReport(report, report.custom)).not.toThrow();
    expect(JSON.stringify(report)).not.toContain('jane');
  });
});
