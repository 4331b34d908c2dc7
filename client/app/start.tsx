// The application itself, loaded by the entry module once the page's splash is on screen.
import '../core/theme/fonts.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, RouterProvider } from 'react-router';
import { AppProviders } from '../core/AppProviders';
import { BACKEND_URL, PUBLISHABLE_KEY } from '../core/connection/settings';
import { initSupabase } from '../core/connection/session';
import { createAppQueryClient } from '../core/identity/queryClient';
import { appRoutes } from './appRoutes';

// The backend client must exist before any screen's first call.
initSupabase({ url: BACKEND_URL, publishableKey: PUBLISHABLE_KEY, detectSessionInUrl: true });

const queryClient = createAppQueryClient();
const router = createBrowserRouter(appRoutes);

const root = document.getElementById('root');
if (!root) throw new Error('The entry page has no root element.');
createRoot(root).render(
  <StrictMode>
    <AppProviders queryClient={queryClient}>
      <RouterProvider router={router} />
    </AppProviders>
  </StrictMode>,
);
