// Links meant for a new window open with the system's program, in the real web view.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launch } from './lib/quorvane.mjs';

let program;

before(async () => {
  program = await launch({ engine: 'preinstalled', opener: 'stand-in' });
  await program.use('main');
  await program.waitFor(() => program.run("return document.visibilityState === 'visible'"), {
    what: 'the main window to be shown',
  });
});

after(async () => {
  await program?.close();
});

async function addLink(id, href, attributes = {}) {
  await program.run(
    `const [id, href, attributes] = arguments;
     const link = document.createElement('a');
     link.id = id;
     link.href = href;
     link.textContent = id;
     link.style.cssText = 'position:fixed;left:10px;top:' + (10 + 30 * document.links.length) + 'px;z-index:9999';
     for (const [name, value] of Object.entries(attributes)) link.setAttribute(name, value);
     document.body.append(link);`,
    [id, href, attributes],
  );
  return program.session.find(`#${id}`);
}

test('a link with target _blank opens in the system browser', async () => {
  const link = await addLink('blank', 'https://example.com/page?a=1', {
    target: '_blank',
  });
  await program.session.click(link);
  await program.waitFor(() => program.openedAddresses().includes('https://example.com/page?a=1'), {
    what: 'the opener to be asked',
  });
  assert.equal(await program.run('return location.href'), 'quorvane://localhost/index.html');
});

test('links the page handles itself, and other schemes, are left alone', async () => {
  const claimed = await addLink('claimed', 'https://example.com/claimed', {
    target: '_blank',
  });
  await program.run(
    `document.getElementById('claimed').addEventListener('click', (e) => e.preventDefault());`,
  );
  await program.session.click(claimed);
  const local = await addLink('local', 'file:///etc/passwd', {
    target: '_blank',
  });
  await program.session.click(local);
  const mail = await addLink('mail', 'mailto:team@example.com', {
    target: '_blank',
  });
  await program.session.click(mail);
  await program.waitFor(() => program.openedAddresses().includes('mailto:team@example.com'), {
    what: 'the mail link to open',
  });
  // The clicks before it were handled before it, so their openers have noted them by now.
  await program.waitForOpeners();
  const all = program.openedAddresses();
  assert.ok(!all.includes('https://example.com/claimed'), all.join(', '));
  assert.ok(!all.some((a) => a.startsWith('file:')), all.join(', '));
  assert.equal(await program.run('return location.href'), 'quorvane://localhost/index.html');
});
