// The players' server (serve.mjs) on a small site of its own: types, a
// folder's index, the compressed copies a browser takes, the site's 404 page
// for what it does not hold, and nothing outside the site, however asked.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const web = dirname(dirname(fileURLToPath(import.meta.url)));
let folder;
let server;
let origin;

before(async () => {
  folder = await mkdtemp(join(tmpdir(), 'rps-serve-'));
  const site = join(folder, 'site');
  await mkdir(join(site, 'licenses'), { recursive: true });
  await writeFile(join(site, 'index.html'), 'the page');
  await writeFile(join(site, 'index.html.br'), 'the page, in brotli');
  await writeFile(join(site, 'index.html.gz'), 'the page, in gzip');
  await writeFile(join(site, 'main.js'), 'the script');
  await writeFile(join(site, 'licenses', 'index.html'), 'the licences');
  await writeFile(join(site, '404.html'), 'not here');
  await writeFile(join(folder, 'secret'), 'outside the site');
  server = spawn(process.execPath, [join(web, 'serve.mjs'), site, '127.0.0.1', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  origin = await new Promise((resolve, reject) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const found = said.match(/http:\/\/127\.0\.0\.1:[0-9]+/);
      if (found) resolve(found[0]);
    });
    server.once('exit', (code) => reject(new Error(`serve.mjs ended with ${code}: ${said}`)));
  });
});

after(async () => {
  server?.kill();
  await rm(folder, { recursive: true, force: true });
});

// GET PATH, as written (no URL normalising of "..").
const get = (path, headers = {}) =>
  new Promise((resolve, reject) => {
    const asked = request(`${origin}${path}`, { headers }, (response) => {
      let body = '';
      response.setEncoding('latin1');
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    asked.path = path;
    asked.on('error', reject);
    asked.end();
  });

const cases = [
  ['/', {}, 200, 'text/html; charset=utf-8', undefined, 'the page'],
  ['/', { 'accept-encoding': 'gzip, deflate, br' }, 200, 'text/html; charset=utf-8', 'br', 'the page, in brotli'],
  ['/index.html', { 'accept-encoding': 'gzip' }, 200, 'text/html; charset=utf-8', 'gzip', 'the page, in gzip'],
  ['/main.js', { 'accept-encoding': 'br' }, 200, 'text/javascript; charset=utf-8', undefined, 'the script'],
  ['/licenses/', {}, 200, 'text/html; charset=utf-8', undefined, 'the licences'],
  ['/nothing/here/', {}, 404, 'text/html; charset=utf-8', undefined, 'not here'],
  ['/../secret', {}, 404, 'text/html; charset=utf-8', undefined, 'not here'],
  ['/%2e%2e/secret', {}, 404, 'text/html; charset=utf-8', undefined, 'not here'],
  ['/..%2fsecret', {}, 404, 'text/html; charset=utf-8', undefined, 'not here'],
  ['/%E0%A4%A', {}, 404, 'text/html; charset=utf-8', undefined, 'not here'],
];

for (const [path, headers, status, type, encoding, body] of cases) {
  test(`GET ${path} ${headers['accept-encoding'] ?? ''}`.trim(), async () => {
    const got = await get(path, headers);
    assert.equal(got.status, status);
    assert.equal(got.headers['content-type'], type);
    assert.equal(got.headers['content-encoding'], encoding);
    assert.equal(got.body, body);
    assert.equal(got.headers['x-content-type-options'], 'nosniff');
    assert.equal(got.headers['content-security-policy'], "frame-ancestors 'none'");
  });
}
