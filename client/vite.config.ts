import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { compactCatalogues } from './scripts/compact-catalogues.mjs';

// The checked-in local settings are the single source of the values the client shares with the
// shell, the server and the tests. A release build points VELMORA_SETTINGS at its own file.
const settingsPath = process.env.VELMORA_SETTINGS ?? fileURLToPath(new URL('../config/local.json', import.meta.url));
const settings = JSON.parse(readFileSync(settingsPath, 'utf8')) as Record<string, string>;

// The entry page lives in assets/ (what the shell compiles in) while the code lives beside it. The
// build follows the page's relative script path; the development server serves only files under
// its root by URL, so there the script is addressed by its file-system path instead.
const mainModule = fileURLToPath(new URL('./main.tsx', import.meta.url));
const serveEntryFromSource: Plugin = {
  name: 'velmora-serve-entry',
  apply: 'serve',
  transformIndexHtml: {
    order: 'pre',
    handler: (html) => html.replace('src="../main.tsx"', `src="/@fs${mainModule}"`),
  },
};

export default defineConfig({
  root: fileURLToPath(new URL('./assets', import.meta.url)),
  publicDir: fileURLToPath(new URL('./assets/public', import.meta.url)),
  plugins: [
    react(),
    serveEntryFromSource,
    compactCatalogues(fileURLToPath(new URL('./core/catalogue-keys.json', import.meta.url))),
  ],
  define: {
    __VELMORA_SETTINGS__: JSON.stringify({
      backendUrl: settings.backend_url,
      publishableKey: settings.publishable_key,
      siteUrl: settings.site_url,
      appUrl: settings.hosted_client_url,
    }),
  },
  server: { port: 8081, strictPort: true, fs: { allow: ['..'] } },
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    // The shell serves the bundle with script hashes in its policy, so no inline module preload
    // polyfill may be emitted.
    modulePreload: { polyfill: false },
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    environment: 'happy-dom',
    setupFiles: ['./vitest.setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**'],
  },
});
