// What make lint cannot see by linting the tree: that ESLint's config
// covers each language's files, and that it finds a fault planted in each,
// so that a silent config cannot pass. make lint lints the tree itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const eslint = new ESLint({ cwd: join(web, '..'), overrideConfigFile: join(web, 'eslint.config.js') });

test("the config holds rules for every language's files", async () => {
  const uncovered = [];
  for (const file of ['site/main.js', 'site/sw.js', 'site/wasi.js', 'build-site.mjs', 'bench.mjs', 'browse.mjs', 'test/harness.mjs',
    'site/style.css', 'site/index.html', 'site/manifest.webmanifest', 'package.json',
    '../CMakePresets.json', '../README.md', '../HACKING.md']) {
    const path = join(web, file);
    const config = (await eslint.isPathIgnored(path)) ? undefined : await eslint.calculateConfigForFile(path);
    if (!Object.keys(config?.rules ?? {}).length) uncovered.push(file);
  }
  assert.deepEqual(uncovered, [], 'files that no rule covers');
});

test('the linter finds planted faults', async () => {
  for (const [file, code, rules] of [
    ['site/main.js', 'const unused = 1;\nif (answer == 2) send();\n', ['no-unused-vars', 'no-undef', 'eqeqeq']],
    ['site/sw.js', 'self.addEventListener("fetch", (event) => { let kept = event; return kept; });\n', ['prefer-const']],
    ['test/play.test.mjs', 'await fetch(url);\n', ['no-undef']],
    ['site/style.css', 'p { colour: red; }\n', ['css/no-invalid-properties']],
    ['site/index.html', '<!doctype html>\n<html lang="en"><head><title>t</title></head><body><p id="a"></p><p id="a"></p></body></html>\n', ['html/no-duplicate-id']],
    ['site/manifest.webmanifest', '{ "name": "rps", "name": "rps" }\n', ['json/no-duplicate-keys']],
    ['../README.md', '# rps\n\nSee [the guide][guide].\n', ['markdown/no-missing-label-refs']],
  ]) {
    const [result] = await eslint.lintText(code, { filePath: join(web, file) });
    assert.deepEqual([...new Set(result.messages.map((m) => m.ruleId))].sort(), rules.sort(), `in ${file}`);
  }
});
