import { QueryClient } from '@tanstack/react-query';

/** The client-wide cache defaults: fresh for 30 s, one retry, refetch when the window regains focus. */
export function createAppQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: 30_000, retry: 1, refetchOnWindowFocus: true },
    },
  });
}
