// What the browser tests and the web benchmark share: the built site served
// as a static host serves it, Debian's Chromium, Lighthouse driving it, and
// the helpers that start and stop the processes behind them, so that each
// run waits for what it needs and leaves nothing behind.
//
// RPS_SITE names the site's folder (default: build/web/site); CHROMIUM the
// browser (default: Debian's).
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const web = dirname(fileURLToPath(import.meta.url));
export const site = resolve(process.env.RPS_SITE ?? join(web, '..', 'build', 'web', 'site'));

// The last resort of every wait for a process: long enough for a machine
// ten times slower than a quiet one, so that reaching it means a fault.
export const PATIENCE = 120000;

export const sleep = (ms) => new Promise((wait) => setTimeout(wait, ms));

// Resolves with what `promise` gives, or fails, saying what was awaited,
// once `ms` have passed.
export async function within(promise, what, ms = PATIENCE) {
  let timer;
  const late = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what}: not within ${ms / 1000} s`)), ms);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// Polls `check` until it gives a truthy value, which it gives; `what` names
// what was awaited when the last resort is reached.
export async function until(check, what, ms = PATIENCE) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${ms / 1000} s`);
    await sleep(50);
  }
}

// Runs each of `closers` (functions; a missing one is passed over), the
// rest even when one fails, and then fails with the first failure: a test
// that fails leaves no browser, server or bus of its open.
export async function closeAll(...closers) {
  const failures = [];
  for (const close of closers) {
    try {
      await close?.();
    } catch (error) {
      failures.push(error);
    }
  }
  if (failures.length) throw failures[0];
}

const running = (child) => child.exitCode === null && child.signalCode === null;

// Starts a process in a process group of its own, so that stop() ends what
// it starts in turn (a browser's helpers, a bus's daemon) with it.
export function start(command, args, options = {}) {
  const child = spawn(command, args, { ...options, detached: true });
  child.ended = running(child) ? once(child, 'exit').catch(() => {}) : Promise.resolve();
  child.on('error', () => {});
  return child;
}

const signalGroup = (child, signal) => {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // the group has ended already
  }
};

// Ends a process that start() started, and its group: SIGTERM, then SIGKILL
// if it has not ended in ten seconds. Whatever of the group outlived its
// leader is killed too.
export async function stop(child) {
  if (!child?.pid) return;
  if (running(child)) {
    signalGroup(child, 'SIGTERM');
    if (!(await Promise.race([child.ended.then(() => true), sleep(10000)]))) signalGroup(child, 'SIGKILL');
    await child.ended;
  }
  signalGroup(child, 'SIGKILL');
}

// Reads `stream` to its end, so that its writer never meets a closed pipe;
// resolves with the first match of `pattern` in what it has said, and fails
// if the process ends first or the last resort is reached.
export function awaitOutput(child, stream, pattern, what) {
  let said = '';
  return within(
    new Promise((found, fail) => {
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => {
        said += chunk;
        const match = said.match(pattern);
        if (match) found(match);
      });
      child.once('exit', (code, signal) => fail(new Error(`${what}: it ended (${signal ?? `exit status ${code}`}): ${said}`)));
      child.once('error', (error) => fail(new Error(`${what}: ${error.message}`)));
    }),
    `${what}, waiting for its output`,
  );
}

// Serves the site as make serve-web does (serve.mjs), on a free port of
// 127.0.0.1, the precompressed copies included; close() stops it.
export async function serve() {
  const server = start(process.execPath, [join(web, 'serve.mjs'), site, '127.0.0.1', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    const [origin] = await awaitOutput(server, server.stdout, /http:\/\/127\.0\.0\.1:[0-9]+/, 'the static server did not start');
    return { origin, close: () => stop(server) };
  } catch (error) {
    await stop(server);
    throw error;
  }
}

// Where the command `name` is on the PATH; empty when it is on none.
export const which = (name) => {
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
};

export function chromiumPath() {
  const path = process.env.CHROMIUM || which('chromium');
  if (!path) throw new Error('no chromium on the PATH (Debian: apt-get install chromium); or set CHROMIUM');
  return path;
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

export const launch = (args = [], options = {}) =>
  chromium.launch({ executablePath: chromiumPath(), args: [...quiet, ...args], timeout: PATIENCE, ...options });

// Chromium with a debugging port that Lighthouse can drive: port 0, the one
// the system gives, which Chromium writes into its profile as it listens.
// close() ends it and removes the profile.
export async function launchForLighthouse() {
  const profile = await mkdtemp(join(tmpdir(), 'rps-lighthouse-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath(),
      args: [...quiet, '--remote-debugging-port=0'],
      timeout: PATIENCE,
    });
    const active = await until(
      () => readFile(join(profile, 'DevToolsActivePort'), 'utf8').catch(() => ''),
      "Chromium's debugging port",
    );
    return {
      debuggingPort: Number(active.split('\n')[0]),
      close: async () => {
        await context.close();
        await rm(profile, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await context?.close();
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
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
