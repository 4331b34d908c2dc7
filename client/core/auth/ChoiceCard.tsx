import { useState } from 'react';
import { ChevronForward } from '../pieces/Navigation';
import type { Icon } from '../pieces/icons';
import type { ColorName } from '../theme/palettes';
import { useTheme } from '../theme/ThemeProvider';
import { Pressable } from '../ui/Pressable';
import { cssColor, textStyle } from '../ui/textStyle';

export interface ChoiceCardProps {
  icon: Icon;
  iconColor: ColorName;
  circleColor: ColorName;
  title: string;
  text: string;
  onPress: () => void;
}

/** A large pressable row that sorts a newcomer onto one of the sign-up paths. */
export function ChoiceCard({ icon: ChoiceIcon, iconColor, circleColor, title, text, onPress }: ChoiceCardProps) {
  const theme = useTheme();
  const [hovered, setHovered] = useState(false);
  const [pressed, setPressed] = useState(false);
  const background = pressed ? theme.colors.surfacePressed : hovered ? theme.colors.surfaceMuted : theme.colors.surface;
  return (
    <Pressable
      onPress={onPress}
      aria-label={`${title}. ${text}`}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => {
        setHovered(false);
        setPressed(false);
      }}
      onMouseDown={() => setPressed(true)}
      onMouseUp={() => setPressed(false)}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 16,
        width: '100%',
        padding: '16px 20px',
        boxSizing: 'border-box',
        borderRadius: theme.radius.xl,
        textAlign: 'start',
        background,
        boxShadow: hovered ? 'var(--shadow-md)' : 'var(--shadow-sm)',
        border: theme.scheme === 'dark' ? `1px solid ${theme.colors.border}` : 'none',
      }}
    >
      <span
        aria-hidden="true"
        style={{
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          flexShrink: 0,
          width: 48,
          height: 48,
          borderRadius: '50%',
          background: cssColor(circleColor),
        }}
      >
        <ChoiceIcon size={22} color={cssColor(iconColor)} />
      </span>
      <span style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
        <span style={textStyle('bodyStrong', 'text')}>{title}</span>
        {/* Keeps the two texts two words apart in the card's own text, as in its name. */}{' '}
        <span style={textStyle('small', 'textMuted')}>{text}</span>
      </span>
      <ChevronForward />
    </Pressable>
  );
}
