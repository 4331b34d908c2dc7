import type { RouteObject } from 'react-router';
import { RootLayout } from './RootLayout';
import { LoadingState } from './ui/Feedback';

// Screens load lazily so the first screen carries only its own code.
const screens: RouteObject[] = [
  {
    index: true,
    lazy: async () => ({ Component: (await import('./EntryScreen')).EntryScreen }),
  },
];

// The kit gallery exists only in development builds, for screenshots of every element.
if (import.meta.env.DEV) {
  screens.push({
    path: 'dev/kit',
    lazy: async () => ({ Component: (await import('./gallery/KitGallery')).KitGallery }),
  });
}

// While the first screen's code arrives, the page shows the kit's loading state.
export const routes: RouteObject[] = [
  { path: '/', Component: RootLayout, HydrateFallback: LoadingState, children: screens },
];
