import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import '../../app/renderApp.testkit';
import { itemTranslationKey, useLocalizedClassItem } from './useLocalizedClassItem';

function render(item: Parameters<typeof useLocalizedClassItem>[0], language: string) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: 3 } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  return { client, ...renderHook(() => useLocalizedClassItem(item, 'signup', language), { wrapper }) };
}

const sheet = {
  id: 'sheet-1',
  source_language: 'en',
  translations: { es: { title: 'Excursión', items: { 'item-1': 'Acompañante' } } },
};

describe('useLocalizedClassItem', () => {
  it('gives the stored entry without asking the server, and none in the source language', () => {
    const spanish = render(sheet, 'es');
    expect(spanish.result.current).toEqual(sheet.translations.es);
    expect(spanish.client.getQueryCache().getAll()[0]?.state.fetchStatus).toBe('idle');
    expect(render(sheet, 'en').result.current).toBeNull();
  });

  it('asks once for a missing language and shows the original when that fails', async () => {
    const { client, result } = render(sheet, 'ar');
    const query = () => client.getQueryCache().find({ queryKey: itemTranslationKey('signup', 'sheet-1', 'ar') });
    await waitFor(() => expect(query()?.state.status).toBe('error'));
    expect(query()?.state.fetchFailureCount).toBe(1);
    expect(result.current).toBeNull();
  });
});
