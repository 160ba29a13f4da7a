// node build-site.mjs MODULE SITE: puts the static site together in SITE
// from the page's files in site/, the terminal widget from node_modules/,
// the game's module and the licence notices of all that it bundles. The
// same inputs give the same bytes.
import { copyFile, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [module, site] = process.argv.slice(2);
if (!module || !site) {
  process.stderr.write('usage: node build-site.mjs MODULE SITE\n');
  process.exit(2);
}
const xterm = join(here, 'node_modules', '@xterm', 'xterm');

await rm(site, { recursive: true, force: true });
await mkdir(join(site, 'licenses'), { recursive: true });
for (const file of ['index.html', 'main.js', 'wasi.js', 'style.css', 'favicon.svg']) {
  await copyFile(join(here, 'site', file), join(site, file));
}
await copyFile(module, join(site, 'rps.wasm'));
// The widget without its source-map comment: the map is not shipped.
const widget = await readFile(join(xterm, 'lib', 'xterm.mjs'), 'utf8');
await writeFile(join(site, 'xterm.mjs'), widget.replace(/\n\/\/# sourceMappingURL=\S*\s*$/, '\n'));
await copyFile(join(xterm, 'css', 'xterm.css'), join(site, 'xterm.css'));

// The licences: the game's, the widget's, and Debian's notices for the C
// and C++ libraries and compiler runtime linked into the module.
const notices = [
  ['rps.txt', 'rps, the game', join(here, '..', 'LICENSE')],
  ['xterm.txt', 'xterm.js, the terminal widget', join(xterm, 'LICENSE')],
];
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
let list = '';
for (const [file, what, from] of notices) {
  await copyFile(from, join(site, 'licenses', file));
  list += `<li><a href="${file}">${what}</a></li>\n`;
}
await writeFile(
  join(site, 'licenses', 'index.html'),
  `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'">
<title>rps: licences</title>
</head>
<body>
<h1>Licences</h1>
<p>The game and what its page bundles:</p>
<ul>
${list}</ul>
</body>
</html>
`,
);
