export const spacing = { xxs: 2, xs: 4, sm: 8, md: 12, lg: 16, xl: 24, xxl: 32, xxxl: 48 } as const;
export type SpacingName = keyof typeof spacing;

export const radius = { sm: 8, md: 12, lg: 16, xl: 28, pill: 999 } as const;
export type RadiusName = keyof typeof radius;

// The colour emoji font comes last: no text font before it draws the reactions and the emoji people
// type, and naming it keeps them in colour where the system's own fallback would choose a
// black-and-white symbol font.
export const FONT_FAMILY = '"Roboto Flex Variable", Roboto, "Segoe UI", system-ui, sans-serif, "Noto Color Emoji"';

export interface TextStyle {
  fontSize: number;
  lineHeight: number;
  fontWeight: number;
  letterSpacing: number;
}

const style = (fontSize: number, lineHeight: number, fontWeight: number, letterSpacing: number): TextStyle => ({
  fontSize,
  lineHeight,
  fontWeight,
  letterSpacing,
});

export const typography = {
  display: style(32, 40, 400, -0.25),
  title: style(22, 28, 500, 0),
  heading: style(16, 24, 600, 0.1),
  body: style(16, 24, 400, 0.15),
  bodyStrong: style(16, 24, 600, 0.1),
  small: style(14, 20, 400, 0.15),
  smallStrong: style(14, 20, 600, 0.1),
  caption: style(12, 16, 500, 0.3),
  label: style(14, 20, 600, 0.1),
} as const;
export type TypographyName = keyof typeof typography;

export const lightElevation = {
  none: 'none',
  sm: '0 1px 2px rgba(0, 32, 28, 0.06), 0 1px 3px 1px rgba(0, 32, 28, 0.04)',
  md: '0 1px 3px rgba(0, 32, 28, 0.08), 0 4px 10px 2px rgba(0, 32, 28, 0.06)',
  lg: '0 6px 12px 4px rgba(0, 32, 28, 0.10), 0 2px 4px rgba(0, 32, 28, 0.12)',
};
export type Elevation = typeof lightElevation;
export const darkElevation: Elevation = {
  none: 'none',
  sm: 'none',
  md: '0 2px 6px 2px rgba(0, 0, 0, 0.30)',
  lg: '0 6px 12px 4px rgba(0, 0, 0, 0.45)',
};

export const iconSize = { sm: 16, md: 20, lg: 24, xl: 28 } as const;

export const MIN_TOUCH = 44;
export const MAX_CONTENT_WIDTH = 840;
export const WIDE_BREAKPOINT = 900;
