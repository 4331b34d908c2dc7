import { describe, expect, test } from 'vitest';
import {
  AVATAR_TONES,
  darkColors,
  lightColors,
  onDangerControl,
  type ColorName,
  type Palette,
  type Scheme,
} from './palettes';

// Every pair of colours the kit draws one on the other, with the least contrast it needs: 4.5
// for text, 3 for large text and for icons and borders that carry meaning (an input's edge, a
// check box, the focus ring). A palette change that breaks one fails here before any browser runs.

function channel(value: number): number {
  const c = value / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

function parse(color: string): [number, number, number, number] {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  if (hex) return [parseInt(hex[1], 16), parseInt(hex[2], 16), parseInt(hex[3], 16), 1];
  const rgba = /^rgba\((\d+), (\d+), (\d+), ([\d.]+)\)$/.exec(color);
  if (rgba) return [Number(rgba[1]), Number(rgba[2]), Number(rgba[3]), Number(rgba[4])];
  throw new Error(`not a colour: ${color}`);
}

/** A colour as it shows over an opaque background (a translucent white on the brand panel). */
function over(color: string, background: string): [number, number, number] {
  const [r, g, b, a] = parse(color);
  const [br, bg, bb] = parse(background);
  return [r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a)];
}

function luminance([r, g, b]: [number, number, number]): number {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function contrastRatio(foreground: string, background: string): number {
  const fg = luminance(over(foreground, background));
  const bg = luminance(over(background, background));
  return (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
}

const TEXT = 4.5;
const LARGE_OR_GRAPHIC = 3;

type Pair = [foreground: ColorName, background: ColorName, least: number, where: string];

const PAIRS: Pair[] = [
  // Running text on every ground a screen, card or chrome bar paints.
  ...(['background', 'chrome', 'surface', 'surfaceMuted'] as const).flatMap((ground): Pair[] => [
    ['text', ground, TEXT, 'body text'],
    ['textMuted', ground, TEXT, 'secondary text, neutral badge, tab label'],
    ['textSubtle', ground, TEXT, 'hints, captions, placeholders'],
    ['primary', ground, TEXT, 'ghost buttons, focused labels, eyebrows'],
    ['danger', ground, TEXT, 'field errors'],
    ['borderInput', ground, LARGE_OR_GRAPHIC, 'input and outline edges, switch off'],
    ['focusRing', ground, LARGE_OR_GRAPHIC, 'focus ring'],
  ]),
  ['textMuted', 'chrome', LARGE_OR_GRAPHIC, 'tab icons'],
  ['text', 'surfacePressed', TEXT, 'text on a pressed row'],
  ['textMuted', 'surfacePressed', TEXT, 'secondary text on a pressed row'],
  ['primary', 'surface', LARGE_OR_GRAPHIC, 'checked check box, focused input edge'],
  ['onPrimary', 'primary', TEXT, 'primary button'],
  ['onPrimarySoft', 'primarySoft', TEXT, 'secondary button, selected chip, info banner, active tab icon'],
  ['textMuted', 'primarySoft', TEXT, 'banner body on info'],
  ['onPrimaryContainer', 'primaryContainer', TEXT, 'floating action'],
  ['primary', 'primarySoft', LARGE_OR_GRAPHIC, 'empty-state icon'],
  ['onBrand', 'brand', TEXT, 'brand text'],
  ['onBrandMuted', 'brand', TEXT, 'brand muted text'],
  ['onBadge', 'badge', TEXT, 'unread badge'],
  ['badge', 'chrome', LARGE_OR_GRAPHIC, 'unread badge against the bar'],
  ['danger', 'dangerSoft', TEXT, 'danger banner and badge'],
  ['textMuted', 'dangerSoft', TEXT, 'danger banner body'],
  ['warning', 'warningSoft', TEXT, 'warning banner and badge'],
  ['textMuted', 'warningSoft', TEXT, 'warning banner body'],
  ['success', 'successSoft', TEXT, 'success banner and badge'],
  ['textMuted', 'successSoft', TEXT, 'success banner body'],
  ['sensitive', 'sensitiveSoft', TEXT, 'sensitive banner and badge'],
  ['textMuted', 'sensitiveSoft', TEXT, 'sensitive banner body'],
  ['accent', 'accentSoft', LARGE_OR_GRAPHIC, 'accent icon tile'],
  ['onBubbleMine', 'bubbleMine', TEXT, 'own message'],
  ['text', 'bubbleTheirs', TEXT, 'their message'],
];

const PALETTES: [Scheme, Palette][] = [
  ['light', lightColors],
  ['dark', darkColors],
];

describe.each(PALETTES)('the %s palette', (scheme, colors) => {
  test.each(PAIRS)('%s on %s reaches %s:1 (%s)', (foreground, background, least) => {
    expect(contrastRatio(colors[foreground], colors[background])).toBeGreaterThanOrEqual(least);
  });

  test('text on a filled danger control, and every avatar tone, read as text', () => {
    expect(contrastRatio(onDangerControl[scheme], colors.danger)).toBeGreaterThanOrEqual(TEXT);
    for (const tone of AVATAR_TONES[scheme]) {
      expect(contrastRatio(tone.foreground, tone.background), tone.foreground).toBeGreaterThanOrEqual(TEXT);
    }
  });
});

test('the brand panel: white and muted white text on the brand colour', () => {
  expect(contrastRatio('#FFFFFF', '#0B4A45')).toBeGreaterThanOrEqual(TEXT);
  expect(contrastRatio('rgba(255, 255, 255, 0.82)', '#0B4A45')).toBeGreaterThanOrEqual(TEXT);
});

test('the ratio itself: black on white is 21, a colour on itself is 1', () => {
  expect(contrastRatio('#000000', '#FFFFFF')).toBeCloseTo(21, 5);
  expect(contrastRatio('#0E6B63', '#0E6B63')).toBeCloseTo(1, 5);
  expect(contrastRatio('#767676', '#FFFFFF')).toBeCloseTo(4.54, 2);
});
