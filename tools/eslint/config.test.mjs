// What make lint cannot see by linting the tree: that ESLint's config
// covers each language's files, and that it finds a fault planted in each,
// so that a silent config cannot pass. npm run lint lints the tree itself
// first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';

const here = dirname(fileURLToPath(import.meta.url));
const top = join(here, '..', '..');
const eslint = new ESLint({ cwd: top, overrideConfigFile: join(here, 'eslint.config.js') });

test("the config holds rules for every language's files", async () => {
  const uncovered = [];
  for (const file of ['web/site/main.js', 'web/site/sw.js', 'web/site/wasi.js', 'web/build-site.mjs', 'web/bench.mjs',
    'web/browse.mjs', 'web/test/harness.mjs', 'tools/eslint/eslint.config.js', 'tools/eslint/config.test.mjs',
    'web/site/style.css', 'web/site/index.html', 'web/site/manifest.webmanifest', 'web/package.json',
    'tools/eslint/package.json', 'CMakePresets.json', 'README.md', 'HACKING.md']) {
    const path = join(top, file);
    const config = (await eslint.isPathIgnored(path)) ? undefined : await eslint.calculateConfigForFile(path);
    if (!Object.keys(config?.rules ?? {}).length) uncovered.push(file);
  }
  assert.deepEqual(uncovered, [], 'files that no rule covers');
});

test('the linter finds planted faults', async () => {
  for (const [file, code, rules] of [
    ['web/site/main.js', 'const unused = 1;\nif (answer == 2) send();\n', ['no-unused-vars', 'no-undef', 'eqeqeq']],
    ['web/site/sw.js', 'self.addEventListener("fetch", (event) => { let kept = event; return kept; });\n', ['prefer-const']],
    ['web/test/play.test.mjs', 'await fetch(url);\n', ['no-undef']],
    ['web/site/style.css', 'p { colour: red; }\n', ['css/no-invalid-properties']],
    ['web/site/index.html', '<!doctype html>\n<html lang="en"><head><title>t</title></head><body><p id="a"></p><p id="a"></p></body></html>\n', ['html/no-duplicate-id']],
    ['web/site/manifest.webmanifest', '{ "name": "rps", "name": "rps" }\n', ['json/no-duplicate-keys']],
    ['README.md', '# rps\n\nSee [the guide][guide].\n', ['markdown/no-missing-label-refs']],
  ]) {
    const [result] = await eslint.lintText(code, { filePath: join(top, file) });
    assert.deepEqual([...new Set(result.messages.map((m) => m.ruleId))].sort(), rules.sort(), `in ${file}`);
  }
});
