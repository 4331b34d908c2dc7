import { createContext, useContext, useLayoutEffect, useMemo, type CSSProperties, type ReactNode } from 'react';
import { darkColors, lightColors, onDangerControl, type Palette, type Scheme } from './palettes';
import './page.css';
import { useSystemScheme } from './systemScheme';
import {
  darkElevation,
  FONT_FAMILY,
  iconSize,
  lightElevation,
  radius,
  spacing,
  typography,
  type Elevation,
} from './tokens';

export interface Theme {
  scheme: Scheme;
  colors: Palette;
  spacing: typeof spacing;
  radius: typeof radius;
  typography: typeof typography;
  elevation: Elevation;
  iconSize: typeof iconSize;
}

export function themeFor(scheme: Scheme): Theme {
  return {
    scheme,
    colors: scheme === 'dark' ? darkColors : lightColors,
    spacing,
    radius,
    typography,
    elevation: scheme === 'dark' ? darkElevation : lightElevation,
    iconSize,
  };
}

const kebab = (name: string) => name.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());

/** The design values as CSS custom properties, so the style sheets of the kit can use them. */
export function themeVariables(theme: Theme): Record<string, string> {
  const vars: Record<string, string> = {};
  for (const [name, value] of Object.entries(theme.colors)) vars[`--color-${kebab(name)}`] = value;
  vars['--color-on-danger-control'] = onDangerControl[theme.scheme];
  for (const [name, value] of Object.entries(theme.spacing)) vars[`--space-${name}`] = `${value}px`;
  for (const [name, value] of Object.entries(theme.radius)) vars[`--radius-${name}`] = `${value}px`;
  for (const [name, value] of Object.entries(theme.elevation)) vars[`--shadow-${name}`] = value;
  for (const [name, s] of Object.entries(theme.typography)) {
    const key = kebab(name);
    vars[`--font-${key}-size`] = `${s.fontSize}px`;
    vars[`--font-${key}-line`] = `${s.lineHeight}px`;
    vars[`--font-${key}-weight`] = String(s.fontWeight);
    vars[`--font-${key}-tracking`] = `${s.letterSpacing}px`;
  }
  vars['--font-family'] = FONT_FAMILY;
  return vars;
}

const ThemeContext = createContext<Theme | null>(null);

/**
 * Publishes the theme. The outermost provider writes its values on the page's root element (with
 * the page's colour-scheme, so native controls and scroll bars match); a nested provider, as the
 * kit gallery uses to show both schemes side by side, scopes them to its own subtree.
 */
export function ThemeProvider({ scheme, children }: { scheme?: Scheme; children: ReactNode }) {
  const parent = useContext(ThemeContext);
  const system = useSystemScheme();
  const theme = useMemo(() => themeFor(scheme ?? system), [scheme, system]);
  const variables = useMemo(() => themeVariables(theme), [theme]);
  const isRoot = parent === null;

  useLayoutEffect(() => {
    if (!isRoot) return;
    const root = document.documentElement;
    for (const [name, value] of Object.entries(variables)) root.style.setProperty(name, value);
    root.style.colorScheme = theme.scheme;
    root.style.backgroundColor = theme.colors.background;
  }, [isRoot, variables, theme]);

  return (
    <ThemeContext.Provider value={theme}>
      {isRoot ? (
        children
      ) : (
        <div
          data-scheme={theme.scheme}
          style={{ ...(variables as CSSProperties), colorScheme: theme.scheme, display: 'contents' }}
        >
          {children}
        </div>
      )}
    </ThemeContext.Provider>
  );
}

export function useTheme(): Theme {
  const theme = useContext(ThemeContext);
  if (!theme) throw new Error('useTheme must be used inside <ThemeProvider>');
  return theme;
}
