// node build-site.mjs MODULE SITE: puts the static site together in SITE
// from the page's files in site/, the game's module and the licence notices
// of what the module bundles; then writes the service worker's list of
// files and its cache name, a hash of their contents, and a gzip and a
// brotli copy beside each file that compresses, for a static server to
// send. The same inputs give the same bytes.
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const [module, site] = process.argv.slice(2);
if (!module || !site) {
  process.stderr.write('usage: node build-site.mjs MODULE SITE\n');
  process.exit(2);
}

await rm(site, { recursive: true, force: true });
await mkdir(join(site, 'licenses'), { recursive: true });
for (const file of await readdir(join(here, 'site'))) {
  await copyFile(join(here, 'site', file), join(site, file));
}
await copyFile(module, join(site, 'rps.wasm'));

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
// written once, and every library that it covers links to it.
let list = '';
const written = new Map();
for (const [file, what, from] of notices) {
  const text = await readFile(from);
  const key = createHash('sha256').update(text).digest('hex');
  if (!written.has(key)) {
    written.set(key, file);
    await writeFile(join(site, 'licenses', file), text);
  }
  list += `<li><a href="${written.get(key)}">${what}</a></li>\n`;
}
await writeFile(
  join(site, 'licenses', 'index.html'),
  `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src 'self'">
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
const worker = join(site, 'sw.js');
const files = (await walk(site)).filter((file) => file !== worker);
const hash = createHash('sha256');
for (const file of files) {
  hash.update(relative(site, file) + '\0');
  hash.update(await readFile(file));
}
const urls = ['./', ...files.map((file) => relative(site, file))];
const script = (await readFile(worker, 'utf8'))
  .replace(/^const CACHE = .*$/m, `const CACHE = 'rps-${hash.digest('hex').slice(0, 16)}';`)
  .replace(/^const FILES = .*$/m, `const FILES = ${JSON.stringify(urls)};`);
await writeFile(worker, script);

// Compressed copies of all but the images, which are compressed already.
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
