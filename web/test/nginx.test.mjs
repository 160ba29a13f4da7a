// The site served from a real nginx with exactly the lines that the README
// gives for it, run as the test's user in a folder of its own on a free port, in
// each engine whose driver gives a navigation's response: the page plays,
// the headers arrive, a page of another origin cannot frame it, and an
// address that holds nothing gets the styled 404 page.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { awaitOutput, closeAll, start, stop, which } from '../browse.mjs';
import { engines, logShows, playTurns, waitFor, withVisitor } from './engines.mjs';
import { site } from './harness.mjs';
import { MENU, turns } from './sessions.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// Debian puts nginx in /usr/sbin, which a user's PATH may lack.
const nginx = which('nginx') || ['/usr/sbin/nginx'].find((path) => existsSync(path));

// The nginx lines of the README's section on the page in a browser.
function readmeBlock() {
  const text = readFileSync(join(root, 'README.md'), 'utf8');
  const section = text.split(/^### /m).find((s) => s.startsWith('In a browser\n'));
  const block = section?.match(/^```nginx\n([\s\S]*?)^```/m)?.[1];
  if (!block) throw new Error("README.md's browser section has no nginx block");
  return block;
}

// A port that the system has just given and taken back.
const freePort = () =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

// nginx serving `folder` with `lines` in its server block, all its files in
// a new folder; a port that another process takes meanwhile is given up
// for a new one. close() stops it and removes the folder.
async function startNginx(folder, lines) {
  const prefix = await mkdtemp(join(tmpdir(), 'rps-nginx-'));
  const conf = join(prefix, 'nginx.conf');
  try {
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((name) => `${name}_temp_path ${join(prefix, name)};`);
      await writeFile(
        conf,
        // As root, nginx would run its worker as nobody, who may not read the checkout.
        `${process.getuid() === 0 ? 'user root;\n' : ''}daemon off;\npid ${join(prefix, 'nginx.pid')};\nerror_log stderr notice;\nworker_processes 1;\nevents {}\n` +
          `http {\ninclude /etc/nginx/mime.types;\naccess_log off;\n${temp.join('\n')}\n` +
          `server {\nlisten 127.0.0.1:${port};\nroot ${folder};\n${lines}}\n}\n`,
      );
      const child = start(nginx, ['-p', `${prefix}/`, '-c', conf, '-e', 'stderr'], { stdio: ['ignore', 'ignore', 'pipe'] });
      try {
        // At notice level nginx says when its worker starts, once it listens.
        await awaitOutput(child, child.stderr, /start worker process/, 'nginx did not start');
        return {
          origin: `http://127.0.0.1:${port}`,
          close: () => closeAll(() => stop(child), () => rm(prefix, { recursive: true, force: true })),
        };
      } catch (error) {
        await stop(child);
        if (attempt >= 5 || !/Address already in use/.test(error.message)) throw error;
      }
    }
  } catch (error) {
    await rm(prefix, { recursive: true, force: true });
    throw error;
  }
}

// A page of another origin whose frame shows `url`; it marks the frame's
// load, which comes whether the frame was let show the page or not.
async function framer(url) {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(`<!doctype html><title>framer</title><iframe src="${url}" onload="window.framed = true"></iframe>`);
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => {
      const closed = new Promise((done) => server.close(done));
      server.closeAllConnections();
      return closed;
    },
  };
}

describe('the site from nginx, as the README sets it up', { skip: !nginx && 'nginx is not installed (Debian: apt-get install nginx)' }, () => {
  let host;
  let other;
  before(async () => {
    host = await startNginx(site, readmeBlock());
    other = await framer(`${host.origin}/`);
  });
  after(() => closeAll(() => other?.close(), () => host?.close()));

  for (const name of ['chromium', 'firefox']) {
    describe(`in ${name}`, () => {
      let engine;
      before(async () => {
        engine = await engines[name]();
      });
      after(() => engine?.close());

      test('the page comes with the headers, and plays', () =>
        withVisitor(engine, {}, async (visitor) => {
          const response = await visitor.goto(`${host.origin}/`);
          const headers = response.headers();
          assert.equal(headers['x-content-type-options'], 'nosniff');
          assert.equal(headers['content-security-policy'], "frame-ancestors 'none'");
          assert.equal(headers['cache-control'], 'no-cache');
          assert.equal(headers['content-encoding'], 'gzip', "the build's gzip copy did not come");
          await logShows(visitor, MENU);
          await playTurns(visitor, turns(0, 1), MENU);
        }));

      test('a page of another origin cannot show it in a frame', () =>
        withVisitor(engine, { allow: /frame-ancestors|request outside/ }, async (visitor) => {
          await visitor.goto(`${other.origin}/`);
          assert.ok(await waitFor(visitor, () => window.framed), 'the frame never loaded');
          const frame = visitor.page.frames().find((f) => f !== visitor.page.mainFrame());
          // What the frame shows, where its driver can look in: not the game.
          const game = await frame.evaluate(() => document.getElementById('log') !== null).catch(() => false);
          assert.equal(game, false, 'the frame shows the game');
        }));

      test('an address that holds nothing gets the styled 404 page, with status 404', () =>
        withVisitor(engine, { allow: /^404: .*\/nothing\/here\/$|status of 404 \(Not Found\)/ }, async (visitor) => {
          const response = await visitor.goto(`${host.origin}/nothing/here/`);
          assert.equal(response.status(), 404);
          assert.equal(response.headers()['content-security-policy'], "frame-ancestors 'none'");
          const page = () => ({
            heading: document.querySelector('h1')?.textContent,
            styled: [...document.styleSheets].some((sheet) => sheet.cssRules.length > 0),
            link: document.querySelector('a')?.href,
          });
          assert.deepEqual(await visitor.evaluate(page), { heading: 'Page not found', styled: true, link: `${host.origin}/` });
        }));
    });
  }
});
