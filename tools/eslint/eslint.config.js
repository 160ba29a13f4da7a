// ESLint over the tree's JavaScript, CSS, HTML, JSON and Markdown (npm run
// lint in tools/eslint/, which runs it from the tree's top, so every
// pattern here is from there): the site's modules run in a browser, the
// service worker in its own scope, the build scripts, benchmark, tests and
// this config under Node, and the functions that the tests and the
// benchmark send to a page in a browser.
import { defineConfig, globalIgnores } from 'eslint/config';
import js from '@eslint/js';
import css from '@eslint/css';
import json from '@eslint/json';
import markdown from '@eslint/markdown';
import html from '@html-eslint/eslint-plugin';
import globals from 'globals';

export default defineConfig([
  // npm writes package-lock.json itself.
  globalIgnores(['build/', '**/package-lock.json']),
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  {
    files: ['**/*.js', '**/*.mjs'],
    extends: [js.configs.recommended],
    rules: {
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
      eqeqeq: 'error',
      'prefer-const': ['error', { ignoreReadBeforeAssign: true }],
      'no-var': 'error',
    },
  },
  { files: ['web/site/**/*.js'], languageOptions: { globals: globals.browser } },
  { files: ['web/site/sw.js'], languageOptions: { globals: globals.serviceworker } },
  { files: ['web/*.mjs', 'web/*.js', 'tools/eslint/*.js', 'tools/eslint/*.mjs'], languageOptions: { globals: globals.node } },
  {
    files: ['web/test/**/*.mjs', 'web/bench.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['**/*.css'],
    language: 'css/css',
    plugins: { css },
    extends: ['css/recommended'],
    rules: {
      // A browser without it keeps its own scrollbar colours.
      'css/use-baseline': ['error', { allowProperties: ['scrollbar-color'] }],
    },
  },
  {
    files: ['**/*.html'],
    language: 'html/html',
    plugins: { html },
    extends: ['html/recommended'],
    rules: {
      // Layout, not faults: the page is laid out by hand, head and body unindented.
      'html/indent': 'off',
      'html/attrs-newline': 'off',
      'html/element-newline': 'off',
      // theme-color, the manifest link, autocorrect and autocapitalize: hints a browser may ignore.
      'html/use-baseline': 'off',
    },
  },
  {
    files: ['**/*.json', '**/*.webmanifest'],
    language: 'json/json',
    plugins: { json },
    extends: ['json/recommended'],
  },
  // GitHub's Markdown, for the tables.
  { files: ['**/*.md'], language: 'markdown/gfm', plugins: { markdown }, extends: ['markdown/recommended'] },
]);
