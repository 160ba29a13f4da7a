// node serve.mjs SITE [HOST [PORT]]: serves the folder SITE on HOST
// (127.0.0.1) and PORT (8000; 0 takes a free one) the way a static host
// does, with Node alone: each file with its type, a folder's index.html,
// the brotli or gzip copy that the build wrote beside a file when the
// browser takes it, and the site's 404.html for a path it does not hold.
// Prints the address once it listens; Ctrl-C stops it.
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';

const [site, host = '127.0.0.1', port = '8000'] = process.argv.slice(2);
if (!site) {
  console.error('usage: node serve.mjs SITE [HOST [PORT]]');
  process.exit(2);
}
const root = resolve(site);

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};
// What a host should send beside the page's own policy: no sniffing of
// types, and no framing by another site, which a <meta> policy cannot say.
const always = {
  'X-Content-Type-Options': 'nosniff',
  'Content-Security-Policy': "frame-ancestors 'none'",
  'Cache-Control': 'no-cache',
};

const isFile = async (path) => (await stat(path).catch(() => null))?.isFile() ?? false;

// The file under the site that PATHNAME names, or null for none; a path
// that climbs out of the site names none.
async function fileFor(pathname) {
  let path;
  try {
    path = resolve(root, `.${decodeURIComponent(pathname)}`);
  } catch {
    return null;
  }
  if (path !== root && !path.startsWith(root + sep)) return null;
  if (await isFile(path)) return path;
  const index = join(path, 'index.html');
  return (await isFile(index)) ? index : null;
}

async function answer(request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { ...always, Allow: 'GET, HEAD' }).end();
    return;
  }
  const { pathname } = new URL(request.url, 'http://host');
  let path = await fileFor(pathname);
  let status = 200;
  if (!path) {
    status = 404;
    path = (await isFile(join(root, '404.html'))) ? join(root, '404.html') : null;
  }
  if (!path) {
    response.writeHead(404, { ...always, 'Content-Type': 'text/plain; charset=utf-8' }).end('Not found\n');
    return;
  }
  const headers = { ...always, 'Content-Type': types[extname(path)] ?? 'application/octet-stream', Vary: 'Accept-Encoding' };
  const accepted = String(request.headers['accept-encoding'] ?? '');
  let sent = path;
  for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    if (accepted.includes(encoding) && (await isFile(path + suffix))) {
      headers['Content-Encoding'] = encoding;
      sent = path + suffix;
      break;
    }
  }
  headers['Content-Length'] = (await stat(sent)).size;
  response.writeHead(status, headers);
  if (request.method === 'HEAD') response.end();
  else createReadStream(sent).pipe(response);
}

const server = createServer((request, response) => {
  answer(request, response).catch((error) => {
    console.error(error);
    if (!response.headersSent) response.writeHead(500, always);
    response.end();
  });
});
server.on('error', (error) => {
  console.error(`serve.mjs: cannot serve on ${host}:${port}: ${error.message}`);
  process.exit(1);
});
server.listen(Number(port), host, () => {
  console.log(`rps in a browser: http://${host}:${server.address().port}/ (Ctrl-C stops the server)`);
});
