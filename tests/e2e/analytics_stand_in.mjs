// A loopback stand-in for the usage-analytics service at the build's analytics address. It
// records every batch; tests that use it hold the distribution-port lock, since the address
// shares the local mirror's port.
import fs from 'node:fs';
import http from 'node:http';
import { once } from 'node:events';
import path from 'node:path';

import { listenWhenFree } from './lib/quorvane.mjs';

/** A CMake cache setting of the build under test. Used for comparisons only, never printed. */
export function buildSetting(name) {
  const buildDir = process.env.QUORVANE_ARTIFACTS
    ? path.dirname(process.env.QUORVANE_ARTIFACTS)
    : path.dirname(path.dirname(process.env.QUORVANE_BINARY ?? ''));
  const cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
  const line = cache.split('\n').find((l) => l.startsWith(`${name}:`));
  if (!line) throw new Error(`${name} is not in the build's cache`);
  return line.slice(line.indexOf('=') + 1);
}

/**
 * Serves the build's analytics address and, on the same port, its error-report endpoint (which
 * the page reaches across origins, so it answers the browser's CORS checks). Keeps every
 * request whole as well: its request line, headers and body as they arrived.
 */
export async function startAnalyticsStandIn() {
  const address = new URL(buildSetting('QUORVANE_ANALYTICS_URL'));
  const reportPath = new URL(buildSetting('QUORVANE_ERROR_REPORT_URL')).pathname;
  const batches = [];
  const reports = [];
  const requests = [];
  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Headers': '*',
    'Access-Control-Allow-Methods': 'POST, OPTIONS',
  };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const bytes = Buffer.concat(chunks);
      const body = bytes.toString('utf8');
      const head = [`${req.method} ${req.url} HTTP/${req.httpVersion}`];
      for (let i = 0; i < req.rawHeaders.length; i += 2)
        head.push(`${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}`);
      requests.push(Buffer.concat([Buffer.from(head.join('\r\n') + '\r\n\r\n'), bytes]));
      if (req.url === reportPath && req.method === 'OPTIONS') {
        res.writeHead(204, cors).end();
      } else if (req.url === reportPath && req.method === 'POST') {
        reports.push({ headers: req.headers, body: JSON.parse(body) });
        res.writeHead(200, { ...cors, 'Content-Type': 'application/json' }).end('{"err":0}');
      } else if (req.method === 'POST' && req.url === address.pathname) {
        batches.push({
          appKey: req.headers['app-key'],
          contentType: req.headers['content-type'],
          events: JSON.parse(body),
        });
        res.writeHead(200, { 'Content-Type': 'application/json' }).end('{}');
      } else {
        res.writeHead(404).end();
      }
    });
  });
  // The lock covers one ctest run; another run on this machine may hold the port.
  await listenWhenFree(server, Number(address.port), address.hostname, 120_000);
  return {
    batches,
    reports,
    /** Every request as it arrived, one Buffer each. */
    requests,
    /** Every event received so far, in arrival order. */
    events: () => batches.flatMap((batch) => batch.events),
    async stop() {
      server.closeAllConnections();
      server.close();
      await once(server, 'close');
    },
  };
}

/** Polls until the stand-in has received an event that `match` accepts. */
export async function waitForEvent(program, service, match, what) {
  return program.waitFor(() => service.events().find(match), { what });
}
