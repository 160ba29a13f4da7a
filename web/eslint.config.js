// ESLint over every JavaScript file of the web folder (npm run lint): the
// site's modules run in a browser, the service worker in its own scope, the
// build scripts, benchmark and tests under Node, and the functions that the
// tests and the benchmark send to a page in a browser.
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
      eqeqeq: 'error',
      'prefer-const': ['error', { ignoreReadBeforeAssign: true }],
      'no-var': 'error',
    },
  },
  { files: ['site/**/*.js'], languageOptions: { globals: globals.browser } },
  { files: ['site/sw.js'], languageOptions: { globals: globals.serviceworker } },
  { files: ['*.mjs', '*.js'], languageOptions: { globals: globals.node } },
  { files: ['test/**/*.mjs', 'bench.mjs'], languageOptions: { globals: { ...globals.node, ...globals.browser } } },
];
