import js from '@eslint/js';
import importX from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const FEATURES = ['students', 'communication', 'marketplace'];

// A feature is reached from outside only through its index.ts (the composition root in app/
// included), so each folder can change inside without breaking the others. The composition root
// may also use a feature's frame.ts: the little the signed-in frame needs at start, kept out of
// index.ts so the first screen does not load the whole feature. Nothing but main.tsx and tests
// reaches into app/.
const boundaries = ['app', 'core', ...FEATURES].flatMap((folder) =>
  FEATURES.filter((feature) => feature !== folder).map((feature) => ({
    target: `./${folder}`,
    from: `./${feature}`,
    except: folder === 'app' ? ['./index.ts', './frame.ts'] : ['./index.ts'],
    message: `Use ${feature}/index.ts from ${folder}/.`,
  })),
);

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'assets/', 'scripts/', 'eslint.config.js'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { 'import-x': importX, 'react-hooks': reactHooks },
    settings: {
      'import-x/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.json'] } },
    },
    rules: {
      'import-x/no-restricted-paths': ['error', { zones: boundaries }],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['**/*.test.ts', '**/*.test.tsx'],
    rules: {
      // Tests hand partial rows and fakes to the code under test.
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
    },
  },
);
