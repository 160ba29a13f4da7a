// What the browser tests and the web benchmark share: the built site served
// as a static host serves it, and Debian's Chromium.
//
// RPS_SITE names the site's folder (default: build/web/site), CHROMIUM the
// browser (default: chromium on the PATH).
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const site = resolve(process.env.RPS_SITE ?? join(web, '..', 'build', 'web', 'site'));

// Serves the site with sirv on a free port of 127.0.0.1, the precompressed
// copies included; close() stops it.
export async function serve() {
  const server = spawn(
    process.execPath,
    [join(web, 'node_modules', 'sirv-cli', 'bin.js'), site, '--host', '127.0.0.1', '--port', '0', '--no-logs', '--no-clear'],
    { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, NO_COLOR: '1' } },
  );
  let said = '';
  server.stdout.setEncoding('utf8');
  for await (const chunk of server.stdout) {
    said += chunk;
    const address = said.match(/http:\/\/127\.0\.0\.1:[0-9]+/);
    if (address) {
      server.stdout.resume();
      return {
        origin: address[0],
        close: async () => {
          server.kill();
          if (server.exitCode === null && server.signalCode === null) await once(server, 'exit');
        },
      };
    }
  }
  throw new Error(`the static server did not start: ${said}`);
}

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('no chromium on the PATH (Debian: apt-get install chromium); or set CHROMIUM');
  }
}

// Nothing of Chromium's own reaches for the network.
export const quiet = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const launch = (args = []) => chromium.launch({ executablePath: chromiumPath(), args: [...quiet, ...args] });

// Chromium with a debugging port that Lighthouse can drive.
export async function launchForLighthouse() {
  const probe = createServer();
  await new Promise((ready) => probe.listen(0, '127.0.0.1', ready));
  const { port } = probe.address();
  await new Promise((done) => probe.close(done));
  const browser = await launch([`--remote-debugging-port=${port}`]);
  browser.debuggingPort = port;
  return browser;
}

// Lighthouse's report on `url` as a phone ('mobile') or a desktop, for the
// categories named.
export async function audit(browser, url, form, categories) {
  const { default: lighthouse } = await import('lighthouse');
  const config = form === 'desktop' ? (await import('lighthouse/core/config/desktop-config.js')).default : undefined;
  const result = await lighthouse(
    url,
    { port: browser.debuggingPort, output: 'json', logLevel: 'error', onlyCategories: categories },
    config,
  );
  return result.lhr;
}
