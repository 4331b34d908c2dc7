import { useState, type CSSProperties, type ReactNode } from 'react';
import type { ColorName } from '../theme/palettes';
import { useTheme } from '../theme/ThemeProvider';
import { spacing, type SpacingName } from '../theme/tokens';
import { Pressable } from './Pressable';
import { centredBox, cssColor, latinText, textStyle } from './textStyle';

export type CardTone = 'surface' | 'muted' | 'primary' | 'sensitive' | 'warning' | 'danger';

const CARD_BACKGROUND: Record<CardTone, ColorName> = {
  surface: 'surface',
  muted: 'surfaceMuted',
  primary: 'primarySoft',
  sensitive: 'sensitiveSoft',
  warning: 'warningSoft',
  danger: 'dangerSoft',
};

export function Card({
  padding = 'xl',
  tone = 'surface',
  style,
  children,
}: {
  padding?: SpacingName;
  tone?: CardTone;
  style?: CSSProperties;
  children?: ReactNode;
}) {
  const theme = useTheme();
  const surface = tone === 'surface';
  return (
    <div
      style={{
        display: 'flex',
        flexDirection: 'column',
        gap: 12,
        borderRadius: 28,
        padding: spacing[padding],
        background: cssColor(CARD_BACKGROUND[tone]),
        boxShadow: surface ? 'var(--shadow-sm)' : 'none',
        border: surface && theme.scheme === 'dark' ? '1px solid var(--color-border)' : undefined,
        ...style,
      }}
    >
      {children}
    </div>
  );
}

export function PressableCard({
  onPress,
  accessibilityLabel,
  accessibilityHint,
  padding = 'xl',
  children,
}: {
  onPress?: () => void;
  accessibilityLabel?: string;
  accessibilityHint?: string;
  padding?: SpacingName;
  children?: ReactNode;
}) {
  const theme = useTheme();
  const [hovered, setHovered] = useState(false);
  return (
    <Pressable
      onPress={onPress}
      aria-label={accessibilityLabel}
      aria-description={accessibilityHint}
      background={theme.colors.surface}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      style={{
        display: 'flex',
        flexDirection: 'column',
        gap: 12,
        width: '100%',
        borderRadius: 28,
        padding: spacing[padding],
        boxShadow: hovered ? 'var(--shadow-md)' : 'var(--shadow-sm)',
        border: theme.scheme === 'dark' ? '1px solid var(--color-border)' : undefined,
        color: cssColor('text'),
      }}
    >
      {children}
    </Pressable>
  );
}

export type TileTone = 'primary' | 'neutral' | 'sensitive' | 'warning' | 'danger' | 'success';

const TILE_COLORS: Record<TileTone, [ColorName, ColorName]> = {
  primary: ['primarySoft', 'primary'],
  neutral: ['surfaceMuted', 'textMuted'],
  sensitive: ['sensitiveSoft', 'sensitive'],
  warning: ['warningSoft', 'warning'],
  danger: ['dangerSoft', 'danger'],
  success: ['successSoft', 'success'],
};

export function IconTile({ icon, tone = 'primary', size = 40 }: { icon: ReactNode; tone?: TileTone; size?: number }) {
  const [background, foreground] = TILE_COLORS[tone];
  return (
    <span
      aria-hidden="true"
      style={{
        ...centredBox(size),
        borderRadius: '50%',
        background: cssColor(background),
        color: cssColor(foreground),
      }}
    >
      {icon}
    </span>
  );
}

export function CardHeader({
  title,
  subtitle,
  icon,
  action,
  tone = 'primary',
}: {
  title: string;
  subtitle?: string;
  icon?: ReactNode;
  action?: ReactNode;
  tone?: TileTone;
}) {
  return (
    <div style={{ display: 'flex', gap: 12, alignItems: subtitle ? 'flex-start' : 'center' }}>
      {icon && <IconTile icon={icon} tone={tone} />}
      <div style={{ flex: 1, minWidth: 0 }}>
        <h3
          {...latinText(title)}
          style={{ margin: 0, ...textStyle('heading', 'text'), fontSize: 18, lineHeight: '26px' }}
        >
          {title}
        </h3>
        {subtitle && (
          <p {...latinText(subtitle)} style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
            {subtitle}
          </p>
        )}
      </div>
      {action}
    </div>
  );
}
