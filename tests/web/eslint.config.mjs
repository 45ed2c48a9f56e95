// The site's scripts as ES modules in the browser, the service worker and
// the tests under node. Run from the project root:
// tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['**/node_modules/**', 'build*/**']},
  js.configs.recommended,
  {
    files: ['src/web/site/**/*.js', 'src/midihost/webmidi/*.js'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'module', globals: {...globals.browser}},
  },
  {
    files: ['src/web/site/sw.js.in'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'script', globals: {...globals.serviceworker}},
  },
  {
    files: ['tests/web/**/*.js'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'commonjs', globals: {...globals.node, ...globals.browser}},
  },
  {
    // The window suite's harness: a module of the page, beside the site's.
    files: ['tests/web/window/*.js'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'module', globals: {...globals.browser}},
  },
  {
    files: ['tests/web/**/*.mjs'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'module', globals: {...globals.node}},
  },
  {rules: {'no-unused-vars': ['error', {args: 'none', caughtErrors: 'none'}]}},
];
