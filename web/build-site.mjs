// node build-site.mjs MODULE SITE [PAGES]: puts the static site together in
// SITE from the page's files in PAGES (default: site/ beside this script),
// the game's module and the licence notices of what the module bundles. The
// module, the scripts and the style sheet get names that carry a hash of
// their contents, written into the files that name them, so that a browser
// never takes one version's file for another's. Then it writes the service
// worker's version and each file's SHA-256, and a gzip and a brotli copy
// beside each file that compresses, for a static server to send. The same
// inputs give the same bytes.
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const [module, site, pages = join(here, 'site')] = process.argv.slice(2);
if (!module || !site) {
  process.stderr.write('usage: node build-site.mjs MODULE SITE [PAGES]\n');
  process.exit(2);
}

const sha256 = (data) => createHash('sha256').update(data).digest('hex');

await rm(site, { recursive: true, force: true });
await mkdir(join(site, 'licenses'), { recursive: true });

// Writes `data` as NAME.<hash>.EXT and gives that name.
async function hashed(file, data) {
  const named = file.replace(/\.[^.]+$/, (ext) => `.${sha256(data).slice(0, 12)}${ext}`);
  await writeFile(join(site, named), data);
  return named;
}
// `text` with `from` replaced by `to`, which must be there exactly once.
function replaceOnce(text, from, to, where) {
  const parts = text.split(from);
  if (parts.length !== 2) throw new Error(`${where} names ${from} ${parts.length - 1} times, not once`);
  return parts.join(to);
}
// A page file as the site ships it: the scripts without their whole-line
// comments, the style sheet without its comments; what a player's browser
// never needs, a third of the bytes.
async function source(file) {
  const text = await readFile(join(pages, file), 'utf8');
  if (file.endsWith('.js')) return text.replace(/^[ \t]*\/\*\*[\s\S]*?\*\/\n/gm, '').replace(/^[ \t]*\/\/.*\n/gm, '');
  if (file.endsWith('.css')) return text.replace(/\/\*[\s\S]*?\*\/\n?/g, '');
  return text;
}

const names = {};
names.module = await hashed('rps.wasm', await readFile(module));
names.wasi = await hashed('wasi.js', await source('wasi.js'));
let main = await source('main.js');
main = replaceOnce(main, "from './wasi.js'", `from './${names.wasi}'`, 'main.js');
main = replaceOnce(main, "const MODULE = 'rps.wasm'", `const MODULE = '${names.module}'`, 'main.js');
names.main = await hashed('main.js', main);
names.style = await hashed('style.css', await source('style.css'));
let page = await source('index.html');
page = replaceOnce(page, 'href="style.css"', `href="${names.style}"`, 'index.html');
page = replaceOnce(page, 'src="main.js"', `src="${names.main}"`, 'index.html');
await writeFile(join(site, 'index.html'), page);
const notFound = replaceOnce(await source('404.html'), 'href="style.css"', `href="${names.style}"`, '404.html');
await writeFile(join(site, '404.html'), notFound);
for (const file of await readdir(pages)) {
  if (['index.html', '404.html', 'main.js', 'wasi.js', 'style.css'].includes(file)) continue;
  if (file.endsWith('.js')) await writeFile(join(site, file), await source(file));
  else await copyFile(join(pages, file), join(site, file));
}

// The licences: the game's, and Debian's notices for the C and C++
// libraries and compiler runtime linked into the module.
const notices = [['rps.txt', 'rps, the game', join(here, '..', 'LICENSE')]];
const docs = '/usr/share/doc';
const packages = (await readdir(docs)).sort();
for (const [pattern, what] of [
  [/^wasi-libc$/, 'wasi-libc, the C library'],
  [/^libc\+\+-[0-9]+-dev-wasm32$/, 'libc++, the C++ library'],
  [/^libc\+\+abi-[0-9]+-dev-wasm32$/, 'libc++abi, the C++ runtime'],
  [/^libclang-rt-[0-9]+-dev-wasm32$/, 'compiler-rt, the compiler runtime'],
]) {
  // Debian's package of the library, which holds its notice.
  const found = packages.find((p) => pattern.test(p));
  if (!found) throw new Error(`no licence notice in ${docs} for ${what}`);
  notices.push([`${found}.txt`, what, join(docs, found, 'copyright')]);
}
// Packages built from one source carry the same notice: each text is
// written once, and every library that it covers links to it. Debian's
// notices give the common licences by their path on a Debian system; the
// site carries each such text in full, as the zip goes where there is none.
let list = '';
const written = new Map();
const common = new Set();
for (const [file, what, from] of notices) {
  const text = await readFile(from);
  const key = createHash('sha256').update(text).digest('hex');
  if (!written.has(key)) {
    written.set(key, file);
    await writeFile(join(site, 'licenses', file), text);
  }
  list += `<li><a href="${written.get(key)}">${what}</a></li>\n`;
  for (const [, name] of text.toString().matchAll(/\/usr\/share\/common-licenses\/([A-Za-z0-9.+-]*[A-Za-z0-9])/g)) common.add(name);
}
for (const name of [...common].sort()) {
  await copyFile(join('/usr/share/common-licenses', name), join(site, 'licenses', `${name}.txt`));
  list += `<li><a href="${name}.txt">${name}</a>, the full text of a licence that the notices above name</li>\n`;
}
await writeFile(
  join(site, 'licenses', 'index.html'),
  `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src 'self'">
<meta name="color-scheme" content="light dark">
<title>rps: licences</title>
<link rel="icon" href="../favicon.svg" type="image/svg+xml">
</head>
<body>
<h1>Licences</h1>
<p>The game and what its page bundles:</p>
<ul>
${list}</ul>
<p><a href="../">Back to the game</a></p>
</body>
</html>
`,
);

// Every file of the site, in a fixed order, as the service worker names them.
async function walk(folder) {
  const files = [];
  for (const entry of (await readdir(folder, { withFileTypes: true })).sort((a, b) =>
    a.name < b.name ? -1 : 1,
  )) {
    const path = join(folder, entry.name);
    files.push(...(entry.isDirectory() ? await walk(path) : [path]));
  }
  return files;
}
// The worker's list: each file's URL and the start of its SHA-256 (enough to
// tell versions apart), the folder's URL for the page, and the version, a
// hash of them all.
const worker = join(site, 'sw.js');
const hashes = { './': sha256(page).slice(0, 20) };
for (const file of await walk(site)) {
  const name = relative(site, file);
  if (file !== worker) hashes[name] = sha256(await readFile(file)).slice(0, 20);
}
const version = sha256(JSON.stringify(hashes)).slice(0, 16);
let script = await readFile(worker, 'utf8');
script = replaceOnce(script, "const VERSION = 'unbuilt';", `const VERSION = '${version}';`, 'sw.js');
script = replaceOnce(script, 'const FILES = {};', `const FILES = ${JSON.stringify(hashes)};`, 'sw.js');
await writeFile(worker, script);

// Compressed copies of all but the PNG icons, which are compressed already;
// the SVG icon is text, and has its copies.
for (const file of await walk(site)) {
  if (/\.png$/.test(file)) continue;
  const data = await readFile(file);
  await writeFile(`${file}.gz`, gzipSync(data, { level: 9 }));
  await writeFile(
    `${file}.br`,
    brotliCompressSync(data, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
        [constants.BROTLI_PARAM_SIZE_HINT]: data.length,
      },
    }),
  );
}
