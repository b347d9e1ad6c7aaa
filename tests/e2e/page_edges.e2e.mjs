// What a page can send the shell and what it can load, in the real web view: every call
// settles, whatever text it carries, and the pages load their own files only.
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';
import { after, before, test } from 'node:test';

import { freePort, launch } from './lib/quorvane.mjs';

let program;

before(async () => {
  program = await launch({ engine: 'preinstalled', onboarded: true });
  await program.waitForHandOver();
  await program.waitFor(() => program.run('return !!window.__QUORVANE_TEST__;'), {
    what: 'the page stores',
  });
});

after(async () => {
  await program?.close();
});

/**
 * Calls `cmd` through the page's bridge while the text it posts is changed by `rewrite`, a
 * function's source taking the text and answering what is posted in its place.
 */
function invokeRewritten(cmd, args, rewrite) {
  // Part of the script itself: the page's policy allows no eval.
  return program.session.executeAsync(
    `const [cmd, args, done] = arguments;
     const rewrite = ${rewrite};
     const handler = window.webkit.messageHandlers.quorvane;
     const post = handler.postMessage;
     handler.postMessage = function (text) {
       handler.postMessage = post;
       return post.call(handler, rewrite(text));
     };
     window.__QUORVANE__.invoke(cmd, args).then(
       (value) => done({ ok: true, value }),
       (value) => done({ ok: false, value: String(value) }));`,
    [cmd, args],
  );
}

test('a lone surrogate in an argument travels as U+FFFD, and the call settles', async () => {
  // Spelt in the page: the driver's own JSON would carry no lone surrogate.
  const answers = await program.session.executeAsync(
    `const done = arguments[0];
     const bridge = window.__QUORVANE__;
     const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value: String(value) }));
     Promise.all([
       settle(bridge.invoke('get_output_path', { inputPath: '/v/a\\ud800b.mov', suffix: 's' })),
       settle(bridge.invoke('probe_video', { path: '/v/\\udc00clip.mp4' })),
       settle(bridge.invoke('get_output_path', { inputPath: '/v/c.mov', suffix: 's', ['k\\ud800']: 1 })),
     ]).then(done);`,
  );
  assert.deepEqual(answers[0], { ok: true, value: '/v/a\ufffdb-s.mp4' });
  assert.equal(answers[1].ok, false);
  assert.ok(answers[1].value.length > 0, 'the probe says why it failed');
  assert.deepEqual(answers[2], { ok: true, value: '/v/c-s.mp4' });
});

test('a message the shell cannot read is answered with an error, and the shell goes on', async () => {
  const surrogate = await invokeRewritten(
    'get_arch',
    { note: 'x' },
    `(text) => text.replace('"x"', '"\\\\ud800"')`,
  );
  assert.equal(surrogate.ok, false);
  assert.match(surrogate.value, /^the call could not be read: .*surrogate/);

  // Far deeper than any stack could follow.
  const deep = await invokeRewritten(
    'get_arch',
    { note: 'x' },
    `(text) => text.replace('"x"', '['.repeat(200000) + ']'.repeat(200000))`,
  );
  assert.deepEqual(deep, {
    ok: false,
    value: 'the call could not be read: the JSON text nests deeper than 256 levels',
  });

  const cut = await invokeRewritten('get_arch', {}, `(text) => text.slice(0, -1)`);
  assert.equal(cut.ok, false);
  assert.match(cut.value, /^the call could not be read/);

  assert.deepEqual(await program.invoke('get_arch'), { ok: true, value: 'x86_64' });
});

/** A server elsewhere that notes every request and answers a script, a sheet and a picture. */
async function startElsewhere() {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const types = { '/x.js': 'text/javascript', '/x.css': 'text/css', '/x.png': 'image/png' };
    const bodies = {
      '/x.js': 'window.__remoteRan = true;',
      '/x.css': 'body { outline: 9px solid red; }',
      '/x.png': Buffer.from(ONE_PIXEL_PNG, 'base64'),
    };
    res.writeHead(200, {
      'Content-Type': types[req.url] ?? 'text/plain',
      'Access-Control-Allow-Origin': '*',
    });
    res.end(bodies[req.url] ?? 'ok');
  });
  const port = await freePort();
  server.listen(port, '127.0.0.1');
  await once(server, 'listening');
  return {
    base: `http://127.0.0.1:${port}`,
    requests,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

const ONE_PIXEL_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

test('the pages load nothing from elsewhere, run no inline script and no eval', async () => {
  const elsewhere = await startElsewhere();
  try {
    const outcome = await program.inPage(
      `const [base, png] = arguments;
       // A load the policy blocks may fire no error event: the violation is its answer.
       const violated = [];
       const waiting = new Map();
       document.addEventListener('securitypolicyviolation', (e) => {
         violated.push(e.effectiveDirective);
         for (const [address, resolve] of waiting)
           if (e.blockedURI && address.startsWith(e.blockedURI)) resolve('refused');
       });
       // Each element gets its address once it listens, so that no answer is missed.
       const loads = (tag, attribute, address, parent = document.head) =>
         new Promise((resolve) => {
           const element = document.createElement(tag);
           if (tag === 'link') element.rel = 'stylesheet';
           waiting.set(address, resolve);
           element.onload = () => resolve('loaded');
           element.onerror = () => resolve('refused');
           element[attribute] = address;
           parent.append(element);
         });
       const inline = document.createElement('script');
       inline.textContent = 'window.__inlineRan = true;';
       document.head.append(inline);
       let evaluated;
       try { evaluated = String(eval('1 + 1')); } catch (e) { evaluated = e.name; }
       let made;
       try { made = String(new Function('return 2')()); } catch (e) { made = e.name; }
       navigator.sendBeacon(base + '/b', 'x');
       const result = {
         script: await loads('script', 'src', base + '/x.js'),
         sheet: await loads('link', 'href', base + '/x.css'),
         picture: await loads('img', 'src', base + '/x.png', document.body),
         fetched: await fetch(base + '/f').then(() => 'fetched', () => 'refused'),
         ownPicture: await loads('img', 'src', '/quorvane-icon.png', document.body),
         dataPicture: await loads('img', 'src', 'data:image/png;base64,' + png, document.body),
         evaluated,
         made,
       };
       await frame();
       result.ran = window.__remoteRan === true || window.__inlineRan === true;
       result.outline = getComputedStyle(document.body).outlineWidth;
       result.violated = [...new Set(violated)].sort();
       return result;`,
      [elsewhere.base, ONE_PIXEL_PNG],
    );
    assert.deepEqual(outcome, {
      script: 'refused',
      sheet: 'refused',
      picture: 'refused',
      fetched: 'refused',
      ownPicture: 'loaded',
      dataPicture: 'loaded',
      evaluated: 'EvalError',
      made: 'EvalError',
      ran: false,
      outline: '0px',
      violated: outcome.violated,
    });
    assert.ok(outcome.violated.includes('connect-src'), `violations: ${outcome.violated}`);
    assert.ok(
      outcome.violated.some((d) => d.startsWith('script-src')),
      `${outcome.violated}`,
    );
    assert.deepEqual(elsewhere.requests, [], 'nothing reached the other server');
  } finally {
    await elsewhere.stop();
  }
});

test('under the policy the page keeps its styles, pictures and language tables', async () => {
  // A language's table is a chunk of its own, loaded as the language is chosen.
  assert.equal(await program.setLook('dark', 'de'), true);
  const look = await program.inPage(
    `await frame();
     const logo = document.querySelector('img[src="/quorvane-logo.png"]');
     return {
       sheets: document.styleSheets.length,
       logo: logo ? logo.complete && logo.naturalWidth > 0 : 'none',
       background: getComputedStyle(document.body).backgroundColor,
     };`,
  );
  assert.ok(look.sheets > 0, 'the stylesheet applies');
  assert.equal(look.logo, true, 'the title bar logo shows');
  assert.notEqual(look.background, 'rgba(0, 0, 0, 0)', 'the page has its own colours');
  await program.setLook('light', 'en');
});
