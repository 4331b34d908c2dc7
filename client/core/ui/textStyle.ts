import type { CSSProperties } from 'react';
import type { ColorName } from '../theme/palettes';
import { FONT_FAMILY, typography, type TypographyName } from '../theme/tokens';

const kebab = (name: string) => name.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());

/** A palette colour as the CSS custom property the theme publishes. */
export function cssColor(name: ColorName): string {
  return `var(--color-${kebab(name)})`;
}

/** The CSS of a text style, optionally in a palette colour. */
export function textStyle(variant: TypographyName, color?: ColorName): CSSProperties {
  const s = typography[variant];
  return {
    fontFamily: FONT_FAMILY,
    fontSize: s.fontSize,
    lineHeight: `${s.lineHeight}px`,
    fontWeight: s.fontWeight,
    letterSpacing: s.letterSpacing,
    ...(color ? { color: cssColor(color) } : {}),
  };
}

/** A fixed square that centres its single child (icon tiles, avatars, check boxes), never squeezed. */
export function centredBox(size: number): CSSProperties {
  return {
    display: 'inline-flex',
    alignItems: 'center',
    justifyContent: 'center',
    flexShrink: 0,
    width: size,
    height: size,
  };
}

/**
 * Spread on an element that shows what people wrote (posts, messages, notes, names, titles): it is
 * laid out in its own direction, whatever the page's, so an English post on an Arabic page ends
 * with its full stop and an Arabic one on an English page starts at the right. The interface's own
 * texts keep the page's direction, since a translation that opens with a Latin name must not flip.
 */
export const USER_TEXT = { dir: 'auto' } as const;

/** The attributes of a text that may be someone's writing. */
export function userTextAttributes(userWritten: boolean | undefined): { dir?: 'auto' } {
  return userWritten ? USER_TEXT : {};
}

const RTL_LETTER = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]/;
const LATIN_LETTER = /[A-Za-z]/;

/**
 * Marks a text written in Latin letters alone (the staff screens' English) so that, on a
 * right-to-left page, it keeps its own reading order (the full stop after the last word, not
 * before the first) while staying aligned with the page. The page's style sheet does the rest.
 */
export function latinText(text: string | null | undefined): { 'data-latin'?: '' } {
  return text && LATIN_LETTER.test(text) && !RTL_LETTER.test(text) ? { 'data-latin': '' } : {};
}
