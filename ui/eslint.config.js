// @ts-check
const eslint = require('@eslint/js');
const { defineConfig } = require('eslint/config');
const tseslint = require('typescript-eslint');
const angular = require('angular-eslint');
const path = require('node:path');

/**
 * A feature may use another feature only through that feature's index.ts; its other files are
 * private to it.
 */
const featureBoundaries = {
  meta: {
    type: 'problem',
    messages: {
      internal:
        "'{{source}}' reaches into the internals of feature '{{target}}'; import from its index instead.",
    },
    schema: [],
  },
  create(context) {
    const featureOf = (file) => {
      const m = file
        .split(path.sep)
        .join('/')
        .match(/\/src\/features\/([^/]+)(\/.*)?$/);
      return m ? { name: m[1], rest: m[2] ?? '' } : null;
    };
    const own = featureOf(context.filename);
    if (!own) return {};
    const check = (node) => {
      const source = node.source && node.source.value;
      if (typeof source !== 'string' || !source.startsWith('.')) return;
      const target = featureOf(path.resolve(path.dirname(context.filename), source));
      if (!target || target.name === own.name) return;
      if (target.rest === '' || target.rest === '/' || target.rest === '/index') return;
      context.report({
        node: node.source,
        messageId: 'internal',
        data: { source, target: target.name },
      });
    };
    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
    };
  },
};

module.exports = defineConfig([
  {
    files: ['**/*.ts'],
    extends: [
      eslint.configs.recommended,
      tseslint.configs.recommended,
      tseslint.configs.stylistic,
      angular.configs.tsRecommended,
    ],
    processor: angular.processInlineTemplates,
    plugins: { nodara: { rules: { 'feature-boundaries': featureBoundaries } } },
    rules: {
      'nodara/feature-boundaries': 'error',
      '@angular-eslint/directive-selector': [
        'error',
        {
          type: 'attribute',
          prefix: 'app',
          style: 'camelCase',
        },
      ],
      '@angular-eslint/component-selector': [
        'error',
        {
          type: 'element',
          prefix: 'app',
          style: 'kebab-case',
        },
      ],
    },
  },
  {
    files: ['**/*.html'],
    extends: [angular.configs.templateRecommended, angular.configs.templateAccessibility],
    rules: {},
  },
]);
