// The application itself, loaded by the entry module once the page's splash is on screen and the
// page knows its server.
import '../core/theme/fonts.css';
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, RouterProvider } from 'react-router';
import { AppProviders } from '../core/AppProviders';
import { serverState } from '../core/connection/serverSettings';
import { initSupabase } from '../core/connection/session';
import { createAppQueryClient } from '../core/identity/queryClient';
import { ServerChoiceScreen } from '../core/server/ServerChoiceScreen';
import { appRoutes } from './appRoutes';

const discovery = serverState().discovery;
const queryClient = createAppQueryClient();

function render(content: ReactNode) {
  const root = document.getElementById('root');
  if (!root) throw new Error('The entry page has no root element.');
  createRoot(root).render(
    <StrictMode>
      <AppProviders queryClient={queryClient}>{content}</AppProviders>
    </StrictMode>,
  );
}

if (discovery) {
  // The backend client must exist before any screen's first call.
  initSupabase({ url: discovery.api_url, publishableKey: discovery.publishable_key, detectSessionInUrl: true });
  render(<RouterProvider router={createBrowserRouter(appRoutes)} />);
} else {
  // The desktop app without a usable server: nothing else can work until the person gives one.
  render(<ServerChoiceScreen />);
}
