// What the browser tests and the web benchmark share: the built site served
// as a static host serves it, Debian's Chromium, Firefox ESR (over WebDriver
// BiDi) and WebKitGTK (over WebDriver, in MiniBrowser under Xvfb).
//
// RPS_SITE names the site's folder (default: build/web/site); CHROMIUM,
// FIREFOX and MINIBROWSER the browsers (default: Debian's).
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { createReadStream, existsSync, readdirSync } from 'node:fs';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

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

const TYPES = {
  '.html': 'text/html;charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain;charset=utf-8',
};

// A static server whose caching headers the test chooses, as hosts differ:
//   'fresh': no cache lifetime, each file's Last-Modified just now;
//   'max-age': Cache-Control: max-age=600, as project-page hosts send;
//   'old': only Last-Modified, each build's files a day older than the next's;
//   'old-but-page': the same, with index.html just written.
// It answers If-Modified-Since with 304 as such hosts do. `copies` maps a
// path under the origin ('/' or '/rps/') to a site's folder; deploy() puts
// another build in one's place; offline() cuts every connection, as a lost
// network does, until online().
export async function hostSites(copies, mode = 'fresh') {
  const sites = new Map(Object.entries(copies));
  const day = 24 * 3600 * 1000;
  const start = Date.now();
  let deploys = 0;
  const dated = new Map([...sites.keys()].map((prefix) => [prefix, start - 2 * day]));
  const server = createHttpServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    const prefix = [...sites.keys()].sort((a, b) => b.length - a.length).find((p) => path.startsWith(p));
    if (!prefix) return response.writeHead(404).end();
    const root = resolve(sites.get(prefix));
    let file = resolve(root, '.' + sep + path.slice(prefix.length));
    if (!file.startsWith(root)) return response.writeHead(404).end();
    if (path.endsWith('/')) file = join(file, 'index.html');
    let info;
    try {
      info = await stat(file);
    } catch {
      return response.writeHead(404).end();
    }
    if (!info.isFile()) return response.writeHead(404).end();
    const page = file.endsWith('index.html');
    const written = mode === 'fresh' || (mode === 'old-but-page' && page) ? Date.now() : dated.get(prefix);
    const modified = new Date(Math.floor(written / 1000) * 1000);
    const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Last-Modified': modified.toUTCString() };
    if (mode === 'max-age') headers['Cache-Control'] = 'max-age=600';
    const since = Date.parse(request.headers['if-modified-since'] ?? '');
    if (since >= modified.getTime()) return response.writeHead(304, headers).end();
    response.writeHead(200, { ...headers, 'Content-Length': info.size });
    if (request.method === 'HEAD') return response.end();
    createReadStream(file).pipe(response);
  });
  // Offline, every connection is cut as it opens: the port stays taken, so
  // that no other test's server gets it meanwhile.
  const sockets = new Set();
  let down = false;
  server.on('connection', (socket) => {
    if (down) return socket.destroy();
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  const cut = () => {
    for (const socket of sockets) socket.destroy();
  };
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    deploy(prefix, folder) {
      sites.set(prefix, folder);
      dated.set(prefix, start - day + ++deploys * 1000);
    },
    offline() {
      down = true;
      cut();
    },
    online() {
      down = false;
    },
    close() {
      cut();
      return new Promise((done) => server.close(done));
    },
  };
}

// A second build of the site, as a later version would be: the same module,
// with each page file changed by code (the build drops comments); `name`
// marks it.
export async function buildAnother(name) {
  const folder = await mkdtemp(join(tmpdir(), 'rps-build-'));
  const pages = join(folder, 'pages');
  execFileSync('cp', ['-R', join(web, 'site'), pages]);
  for (const [file, note] of [
    ['main.js', `\nvoid '${name}';\n`],
    ['wasi.js', `\nvoid '${name}';\n`],
    ['style.css', `\n.${name.replace(/\W/g, '-')} {}\n`],
    ['index.html', `<!-- ${name} -->\n`],
  ]) {
    execFileSync('sh', ['-c', 'printf "%s" "$1" >>"$2"', 'sh', note, join(pages, file)]);
  }
  const wasm = readdirSync(site).find((f) => /^rps\.[0-9a-f]+\.wasm$/.test(f));
  execFileSync(process.execPath, [join(web, 'build-site.mjs'), join(site, wasm), join(folder, 'site'), pages]);
  return { site: join(folder, 'site'), remove: () => rm(folder, { recursive: true, force: true }) };
}

// The names of the page's script and style sheet that a build's index.html
// gives, which tell one build from another.
export async function buildNames(folder) {
  const page = await readFile(join(folder, 'index.html'), 'utf8');
  return [page.match(/src="(main\.[0-9a-f]+\.js)"/)[1], page.match(/href="(style\.[0-9a-f]+\.css)"/)[1]];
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

export const launch = (args = [], options = {}) =>
  chromium.launch({ executablePath: chromiumPath(), args: [...quiet, ...args], ...options });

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

const which = (name) => {
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
};

// Firefox ESR driven by puppeteer over WebDriver BiDi, in a profile of its
// own that nothing of Mozilla's reaches out from.
export async function launchFirefox(options = {}) {
  const executablePath = process.env.FIREFOX ?? which('firefox-esr');
  if (!executablePath) throw new Error('no firefox-esr on the PATH (Debian: apt-get install firefox-esr); or set FIREFOX');
  return puppeteer.launch({
    browser: 'firefox',
    executablePath,
    headless: true,
    ...options,
    timeout: 60000,
    protocolTimeout: 60000,
    extraPrefsFirefox: {
      ...options.extraPrefsFirefox,
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'extensions.update.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
    },
  });
}

// An X server of its own, on the first free display; close() stops it.
export async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let said = '';
  for await (const chunk of xvfb.stdio[3]) {
    said += chunk;
    if (said.includes('\n')) break;
  }
  if (!/^[0-9]+\n/.test(said)) throw new Error('Xvfb did not start (Debian: apt-get install xvfb)');
  return {
    display: `:${said.trim()}`,
    close: async () => {
      xvfb.kill();
      if (xvfb.exitCode === null && xvfb.signalCode === null) await once(xvfb, 'exit');
    },
  };
}

// Debian's MiniBrowser, in the library folder of this machine's architecture.
const miniBrowser = () =>
  process.env.MINIBROWSER ??
  readdirSync('/usr/lib')
    .map((folder) => join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser'))
    .find((path) => existsSync(path));

// A D-Bus session bus of its own, so that what the browsers and Orca start
// on it (the AT-SPI bus among them) ends with it; close() ends it.
export async function startSessionBus() {
  // The session lasts until its shell's standard input closes.
  const bus = spawn('dbus-run-session', ['--', 'sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; read -r _'], {
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  let address = '';
  for await (const chunk of bus.stdout) {
    address += chunk;
    if (address.includes('\n')) break;
  }
  if (!address.trim()) throw new Error('dbus-run-session did not start (Debian: apt-get install dbus)');
  return {
    address: address.trim(),
    close: async () => {
      bus.stdin.end();
      const ended = once(bus, 'exit');
      if (bus.exitCode !== null || bus.signalCode !== null) return;
      if (await Promise.race([ended.then(() => true), new Promise((wait) => setTimeout(wait, 5000, false))])) return;
      bus.kill();
      await ended;
    },
  };
}

const freePort = async () => {
  const probe = createServer();
  await new Promise((ready) => probe.listen(0, '127.0.0.1', ready));
  const { port } = probe.address();
  await new Promise((done) => probe.close(done));
  return port;
};

// WebKitGTK's WebKitWebDriver on `display`; session(args) starts a
// MiniBrowser with a fresh, ephemeral profile (and MiniBrowser's options
// `args`, such as --dark-mode) and gives a small WebDriver client of it.
export async function startWebKit(display) {
  if (!which('WebKitWebDriver')) throw new Error('no WebKitWebDriver (Debian: apt-get install webkit2gtk-driver)');
  const port = await freePort();
  const bus = await startSessionBus();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: 'ignore',
    env: { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
  const base = `http://127.0.0.1:${port}`;
  async function call(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60000),
    });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${value.error}: ${value.message}`);
    return value;
  }
  for (let tries = 0; ; tries++) {
    try {
      await call('GET', '/status');
      break;
    } catch (error) {
      if (tries > 100) throw error;
      await new Promise((wait) => setTimeout(wait, 100));
    }
  }
  return {
    async session(args = []) {
      const { sessionId } = await call('POST', '/session', {
        capabilities: {
          alwaysMatch: {
            browserName: 'MiniBrowser',
            'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation', ...args] },
          },
        },
      });
      const at = `/session/${sessionId}`;
      const element = async (selector) =>
        Object.values(await call('POST', `${at}/element`, { using: 'css selector', value: selector }))[0];
      return {
        call: (method, path, body) => call(method, at + path, body),
        goto: (url) => call('POST', `${at}/url`, { url }),
        reload: () => call('POST', `${at}/refresh`, {}),
        // `script` is a function's source, called with `args`.
        evaluate: (script, ...args) =>
          call('POST', `${at}/execute/async`, {
            script: `const done = arguments[arguments.length - 1];
              Promise.resolve((${script})(...Array.from(arguments).slice(0, -1))).then(done, (e) => done({ rpsError: String(e) }));`,
            args,
          }),
        type: async (selector, text) => call('POST', `${at}/element/${await element(selector)}/value`, { text }),
        click: async (selector) => call('POST', `${at}/element/${await element(selector)}/click`, {}),
        // Each key pressed and let go; or, as a chord, all held and then let go.
        keys: (list, chord = false) =>
          call('POST', `${at}/actions`, {
            actions: [
              {
                type: 'key',
                id: 'keyboard',
                actions: chord
                  ? [...list.map((value) => ({ type: 'keyDown', value })), ...list.map((value) => ({ type: 'keyUp', value })).reverse()]
                  : list.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]),
              },
            ],
          }),
        setWindow: (width, height) => call('POST', `${at}/window/rect`, { width, height }),
        screenshot: async () => Buffer.from(await call('GET', `${at}/screenshot`), 'base64'),
        close: () => call('DELETE', at),
      };
    },
    close: async () => {
      driver.kill();
      if (driver.exitCode === null && driver.signalCode === null) await once(driver, 'exit');
      await bus.close();
    },
  };
}
