import type { Plugin } from 'vite';

export function compactCatalogues(keyListPath: string): Plugin;
