import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { getPref, getPrefNow, setPref } from '../connection/prefs';
import { ThemeProvider } from './ThemeProvider';
import { useSystemScheme } from './systemScheme';

export type Appearance = 'system' | 'light' | 'dark';
const APPEARANCE_PREF = 'velmora.appearance';

const isAppearance = (value: unknown): value is Appearance =>
  value === 'system' || value === 'light' || value === 'dark';

interface AppearanceState {
  appearance: Appearance;
  setAppearance: (value: Appearance) => void;
}

const AppearanceContext = createContext<AppearanceState>({ appearance: 'system', setAppearance: () => {} });

/** The user's light/dark choice for this device, applied to the theme of every screen. */
export function AppearanceProvider({ children }: { children: ReactNode }) {
  // A synchronous first read avoids a flash of the wrong scheme on the first frame.
  const [appearance, setState] = useState<Appearance>(() => {
    const stored = getPrefNow(APPEARANCE_PREF);
    return isAppearance(stored) ? stored : 'system';
  });
  const system = useSystemScheme();
  // A choice made while the stored one is still being read must not be undone by that read.
  const chosen = useRef(false);

  useEffect(() => {
    let cancelled = false;
    void getPref(APPEARANCE_PREF).then((stored) => {
      if (!cancelled && !chosen.current && isAppearance(stored)) setState(stored);
    });
    return () => {
      cancelled = true;
    };
  }, []);

  const setAppearance = useCallback((value: Appearance) => {
    chosen.current = true;
    setState(value);
    void setPref(APPEARANCE_PREF, value);
  }, []);

  const value = useMemo(() => ({ appearance, setAppearance }), [appearance, setAppearance]);
  return (
    <AppearanceContext.Provider value={value}>
      <ThemeProvider scheme={appearance === 'system' ? system : appearance}>{children}</ThemeProvider>
    </AppearanceContext.Provider>
  );
}

export function useAppearance(): AppearanceState {
  return useContext(AppearanceContext);
}
