// The page's scripts, one file at a time: each file names the globals it uses in its
// own `/* global ... */` line (the registry `velmo`, and which of the browser's it
// touches), so a name that is neither declared nor taken from the registry fails here.
'use strict';

module.exports = [
  {
    basePath: __dirname,
    files: ['js/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script'
    },
    linterOptions: {
      reportUnusedDisableDirectives: 'error'
    },
    rules: {
      'no-undef': 'error',
      'no-unused-vars': 'error',
      'no-redeclare': 'error',
      'eqeqeq': ['error', 'always', { null: 'ignore' }]
    }
  },
  {
    // Only the entry module gives the native side its functions.
    basePath: __dirname,
    files: ['js/*.js'],
    ignores: ['js/native_entry.js'],
    rules: {
      'no-restricted-syntax': ['error', {
        selector: "AssignmentExpression > MemberExpression.left[object.name='window']",
        message: 'Only native_entry.js defines what the native side calls.'
      }]
    }
  }
];
