export {
  lightColors,
  darkColors,
  AVATAR_TONES,
  onDangerControl,
  type ColorName,
  type Palette,
  type Scheme,
  type AvatarTone,
} from './palettes';
export {
  spacing,
  radius,
  typography,
  lightElevation,
  darkElevation,
  iconSize,
  FONT_FAMILY,
  MIN_TOUCH,
  MAX_CONTENT_WIDTH,
  WIDE_BREAKPOINT,
} from './tokens';
export { ThemeProvider, useTheme, themeFor, type Theme } from './ThemeProvider';
export { AppearanceProvider, useAppearance, type Appearance } from './AppearanceProvider';
export { useIsWide, useKeyboardMode, focusRing } from './interaction';
export { tint } from './tint';
