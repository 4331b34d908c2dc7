import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { I18nProvider } from './i18n/I18nProvider';
import { AuthProvider } from './identity/AuthProvider';
import { AppearanceProvider } from './theme/AppearanceProvider';

/** The page-wide state every screen reads: cache, appearance, session and display language. */
export function AppProviders({ queryClient, children }: { queryClient: QueryClient; children: ReactNode }) {
  return (
    <QueryClientProvider client={queryClient}>
      <AppearanceProvider>
        <AuthProvider>
          <I18nProvider>{children}</I18nProvider>
        </AuthProvider>
      </AppearanceProvider>
    </QueryClientProvider>
  );
}
