// node run-wasi.mjs MODULE: runs a WASI (preview 1) command on this process's
// standard streams and ends with its exit status; how the tests start the
// WebAssembly game.
//
// The global `process` only: importing node:process reads process.stdin,
// which makes descriptor 0 non-blocking, so that the game's read of an
// empty pipe would fail with EAGAIN instead of waiting.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [path] = process.argv.slice(2);
if (!path) {
  process.stderr.write('usage: node run-wasi.mjs MODULE\n');
  process.exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [path], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(path));
// The import object by hand: Node 18 has no getImportObject().
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
