import { QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { expect, test } from 'vitest';
import { initSupabase } from '../connection/session';
import { AuthProvider } from '../identity/AuthProvider';
import { createAppQueryClient } from '../identity/queryClient';
import { ThemeProvider } from '../theme/ThemeProvider';
import { UI_TEXT } from '../ui/uiText';
import { I18nProvider, useI18n } from './I18nProvider';
import { LanguageSwitch } from './LanguageSwitch';

const stored = new Map<string, string>([['velmora.language', 'es']]);
// Signed out: no session is stored, so no backend call is made.
initSupabase({
  url: 'http://127.0.0.1:9',
  publishableKey: 'test',
  storage: { getItem: (key) => stored.get(key) ?? null, setItem: (key, value) => void stored.set(key, value) },
});

function Probe() {
  const { lang, tr, setLanguage } = useI18n();
  return (
    <>
      <p data-testid="state">{`${lang} ${tr('Loading')}`}</p>
      <button onClick={() => setLanguage('ar')}>arabic</button>
      <button onClick={() => setLanguage('fr')}>french</button>
      <button onClick={() => setLanguage('de')}>german</button>
    </>
  );
}

test('the picked language drives texts, the page direction and the stored choice', async () => {
  render(
    <QueryClientProvider client={createAppQueryClient()}>
      <AuthProvider>
        <I18nProvider>
          <ThemeProvider scheme="light">
            <Probe />
            <LanguageSwitch />
          </ThemeProvider>
        </I18nProvider>
      </AuthProvider>
    </QueryClientProvider>,
  );
  const state = screen.getByTestId('state');
  // The stored pick is taken at start, and its catalogue arrives on demand.
  await waitFor(() => expect(state.textContent).toBe('es Cargando'));
  expect(document.documentElement.lang).toBe('es');

  fireEvent.click(screen.getByText('arabic'));
  await waitFor(() => expect(document.documentElement.dir).toBe('rtl'));
  expect(stored.get('velmora.language')).toBe('ar');

  fireEvent.click(screen.getByText('french'));
  await waitFor(() => expect(state.textContent).toBe('fr Chargement'));
  expect(document.documentElement.dir).toBe('ltr');
  expect(UI_TEXT.loading).toBe('Chargement');

  fireEvent.click(screen.getByText('german'));
  expect(state.textContent).toBe('fr Chargement');

  // The switch names the language and opens the chips; choosing one closes them.
  const toggle = screen.getByRole('button', { name: 'Langue: Français' });
  expect(toggle.getAttribute('aria-expanded')).toBe('false');
  fireEvent.click(toggle);
  expect(toggle.getAttribute('aria-expanded')).toBe('true');
  expect(screen.getByRole('radio', { name: 'Français (French)' }).getAttribute('aria-checked')).toBe('true');
  fireEvent.click(screen.getByRole('radio', { name: 'Español (Spanish)' }));
  await waitFor(() => expect(state.textContent).toBe('es Cargando'));
  expect(screen.queryByRole('radiogroup')).toBeNull();
});
