import type { CSSProperties, ReactNode } from 'react';
import type { ColorName } from '../theme/palettes';
import { spacing, type SpacingName, type TypographyName } from '../theme/tokens';
import { textStyle, userTextAttributes } from './textStyle';

export interface TextProps {
  variant?: TypographyName;
  color?: ColorName;
  align?: CSSProperties['textAlign'];
  style?: CSSProperties;
  id?: string;
  lang?: string;
  /** The text is someone's writing, laid out in its own direction rather than the page's. */
  userText?: boolean;
  children?: ReactNode;
}

/** Text in one of the theme's styles; display and title texts are headings. */
export function Text({ variant = 'body', color = 'text', align, style, id, lang, userText, children }: TextProps) {
  const heading = variant === 'display' || variant === 'title';
  const Tag = heading ? 'h2' : 'p';
  return (
    <Tag
      id={id}
      lang={lang}
      {...userTextAttributes(userText)}
      style={{ margin: 0, ...textStyle(variant, color), textAlign: align, ...style }}
    >
      {children}
    </Tag>
  );
}

interface StackProps {
  gap?: SpacingName;
  padding?: SpacingName;
  align?: CSSProperties['alignItems'];
  justify?: CSSProperties['justifyContent'];
  flex?: number;
  style?: CSSProperties;
  children?: ReactNode;
}

export function VStack({ gap = 'md', padding, align, justify, flex, style, children }: StackProps) {
  return (
    <div
      style={{
        display: 'flex',
        flexDirection: 'column',
        gap: spacing[gap],
        padding: padding ? spacing[padding] : undefined,
        alignItems: align,
        justifyContent: justify,
        flex,
        ...style,
      }}
    >
      {children}
    </div>
  );
}

export function HStack({
  gap = 'sm',
  padding,
  align = 'center',
  justify,
  flex,
  wrap,
  style,
  children,
}: StackProps & { wrap?: boolean }) {
  return (
    <div
      style={{
        display: 'flex',
        flexDirection: 'row',
        gap: spacing[gap],
        padding: padding ? spacing[padding] : undefined,
        alignItems: align,
        justifyContent: justify,
        flexWrap: wrap ? 'wrap' : undefined,
        flex,
        ...style,
      }}
    >
      {children}
    </div>
  );
}

export function Spacer() {
  return <div style={{ flex: 1 }} />;
}
