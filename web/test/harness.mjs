// What the browser tests share beyond browse.mjs: hosts whose caching
// headers a test chooses, a second build of the site, Firefox ESR (over
// WebDriver BiDi) and WebKitGTK (over WebDriver, in MiniBrowser under Xvfb),
// each on an X server, a D-Bus session and a port of its own.
//
// FIREFOX and MINIBROWSER name the browsers (default: Debian's).
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, readdirSync } from 'node:fs';
import { mkdtemp, readFile, readdir, readlink, rm, stat } from 'node:fs/promises';
import { createServer as createHttpServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { PATIENCE, awaitOutput, site, start, stop, until, which } from '../browse.mjs';

export { site };

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');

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
// It answers If-Modified-Since with 304 as such hosts do, and sends the
// build's brotli or gzip copy of a file to a browser that takes it.
// `copies` maps a path under the origin ('/' or '/rps/') to a site's
// folder; deploy() puts another build in one's place; offline() cuts every
// connection, as a lost network does, until online();
// refuse(pattern, status) answers each path that matches with that status,
// or cuts its connection when the status is 0, until refuse(null).
export async function hostSites(copies, mode = 'fresh') {
  const sites = new Map(Object.entries(copies));
  const day = 24 * 3600 * 1000;
  const start = Date.now();
  let deploys = 0;
  const dated = new Map([...sites.keys()].map((prefix) => [prefix, start - 2 * day]));
  let refused = null;
  const server = createHttpServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    // While a path's connection is to be cut, every answer closes its own,
    // so that the cut one is new: WebKitGTK's libsoup sends a request again
    // when a kept-alive connection drops, and at times loses the load then.
    if (refused?.status === 0) response.setHeader('Connection', 'close');
    if (refused?.pattern.test(path)) {
      return refused.status ? response.writeHead(refused.status).end() : request.socket.destroy();
    }
    const prefix = [...sites.keys()].sort((a, b) => b.length - a.length).find((p) => path.startsWith(p));
    if (!prefix) return response.writeHead(404).end();
    const root = resolve(sites.get(prefix));
    let file = resolve(root, '.' + sep + path.slice(prefix.length));
    if (path.endsWith('/')) file = join(file, 'index.html');
    let info = file.startsWith(root) ? await stat(file).catch(() => null) : null;
    // An address that holds nothing gets the copy's 404.html, where it has
    // one, as static hosts send it.
    let status = 200;
    if (!info?.isFile()) {
      file = join(root, '404.html');
      info = await stat(file).catch(() => null);
      if (!info?.isFile()) return response.writeHead(404).end();
      status = 404;
    }
    const page = file.endsWith('index.html');
    const written = mode === 'fresh' || (mode === 'old-but-page' && page) ? Date.now() : dated.get(prefix);
    const modified = new Date(Math.floor(written / 1000) * 1000);
    const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Last-Modified': modified.toUTCString() };
    if (mode === 'max-age') headers['Cache-Control'] = 'max-age=600';
    const since = Date.parse(request.headers['if-modified-since'] ?? '');
    if (status === 200 && since >= modified.getTime()) return response.writeHead(304, headers).end();
    // The build's compressed copy, where the browser takes it.
    const accepted = request.headers['accept-encoding'] ?? '';
    for (const [encoding, ending] of [['br', '.br'], ['gzip', '.gz']]) {
      const copy = accepted.includes(encoding) && (await stat(file + ending).catch(() => null));
      if (copy) {
        [file, info] = [file + ending, copy];
        Object.assign(headers, { 'Content-Encoding': encoding, Vary: 'Accept-Encoding' });
        break;
      }
    }
    response.writeHead(status, { ...headers, 'Content-Length': info.size });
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
    refuse(pattern, status = 0) {
      refused = pattern && { pattern, status };
    },
    online() {
      down = false;
    },
    close() {
      cut();
      const closed = new Promise((done) => server.close(done));
      // A browser's kept-alive connections would hold close() up.
      server.closeAllConnections();
      return closed;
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
    timeout: PATIENCE,
    protocolTimeout: PATIENCE,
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


// An X server of its own, on the first free display, which it names on
// descriptor 3 once it listens; close() stops it.
export async function startXvfb() {
  const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  try {
    const [, display] = await awaitOutput(xvfb, xvfb.stdio[3], /^([0-9]+)\n/, 'Xvfb did not start (Debian: apt-get install xvfb)');
    return { display: `:${display}`, close: () => stop(xvfb) };
  } catch (error) {
    await stop(xvfb);
    throw error;
  }
}

// Debian's MiniBrowser, in the library folder of this machine's architecture.
const miniBrowser = () =>
  process.env.MINIBROWSER ??
  readdirSync('/usr/lib')
    .map((folder) => join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser'))
    .find((path) => existsSync(path));

// A D-Bus session bus of its own, so that what the browsers and Orca start
// on it (the AT-SPI bus among them) ends with it; close() ends it, and
// whatever it started. What it starts runs in `env`.
export async function startSessionBus(env = process.env) {
  // The session lasts until its shell's standard input closes.
  const bus = start('dbus-run-session', ['--', 'sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS"; read -r _'], {
    stdio: ['pipe', 'pipe', 'ignore'],
    env,
  });
  try {
    const [, address] = await awaitOutput(bus, bus.stdout, /^(.+)\n/, 'dbus-run-session did not start (Debian: apt-get install dbus)');
    return {
      address,
      close: async () => {
        bus.stdin.end();
        await stop(bus);
      },
    };
  } catch (error) {
    await stop(bus);
    throw error;
  }
}

// The TCP port that process `pid` listens on, from /proc; 0 while it
// listens on none.
async function listeningPort(pid) {
  const sockets = new Set();
  for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => [])) {
    const link = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
    const inode = link.match(/^socket:\[([0-9]+)\]$/)?.[1];
    if (inode) sockets.add(inode);
  }
  for (const row of (await readFile('/proc/net/tcp', 'utf8')).split('\n').slice(1)) {
    const [, local, , state, , , , , , inode] = row.trim().split(/\s+/);
    if (state === '0A' && sockets.has(inode)) return parseInt(local.split(':')[1], 16);
  }
  return 0;
}

// How a failure to open a MiniBrowser session starts, which a caller may
// meet by starting again.
export const NO_SESSION = 'MiniBrowser did not open a session';

// WebKitGTK's WebKitWebDriver on `display`, on a port that the system
// gives it, a D-Bus session and a home of its own; session(args) starts a
// MiniBrowser with a fresh, ephemeral profile (and MiniBrowser's options
// `args`, such as --dark-mode) and gives a small WebDriver client of it.
export async function startWebKit(display) {
  if (!which('WebKitWebDriver')) throw new Error('no WebKitWebDriver (Debian: apt-get install webkit2gtk-driver)');
  // A home and runtime folder of its own: with XDG_RUNTIME_DIR unset, the
  // AT-SPI bus that MiniBrowser starts on the session bus has its socket in
  // ~/.cache/at-spi/bus, which another run's replaces or removes, and
  // MiniBrowser then ends at its first page.
  const home = await mkdtemp(join(tmpdir(), 'rps-webkit-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_RUNTIME_DIR: home,
  };
  let bus;
  try {
    bus = await startSessionBus(env);
  } catch (error) {
    await rm(home, { recursive: true, force: true });
    throw error;
  }
  const driver = start('WebKitWebDriver', ['--port=0'], {
    stdio: 'ignore',
    env: { ...env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
  const close = async () => {
    await stop(driver);
    await bus.close();
    await rm(home, { recursive: true, force: true });
  };
  let base;
  // Each call waits as long as WebKit may take on a slow machine, and says
  // which call it was when it gives up.
  async function call(method, path, body, patience = PATIENCE) {
    let response;
    try {
      response = await fetch(base + path, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(patience),
      });
    } catch (error) {
      throw new Error(`WebDriver ${method} ${path}: no answer: ${error.message}`, { cause: error });
    }
    const { value } = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${value.error}: ${value.message}`);
    return value;
  }
  try {
    const port = await until(async () => {
      if (driver.exitCode !== null || driver.signalCode !== null) throw new Error('WebKitWebDriver ended as it started');
      return listeningPort(driver.pid);
    }, 'WebKitWebDriver listening');
    base = `http://127.0.0.1:${port}`;
    await call('GET', '/status');
  } catch (error) {
    await close();
    throw error;
  }
  return {
    async session(args = []) {
      let sessionId;
      try {
        ({ sessionId } = await call(
          'POST',
          '/session',
          {
            capabilities: {
              alwaysMatch: {
                browserName: 'MiniBrowser',
                'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation', ...args] },
              },
            },
          },
          PATIENCE / 2,
        ));
      } catch (error) {
        throw new Error(`${NO_SESSION}: ${error.message}`, { cause: error });
      }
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
    close,
  };
}
