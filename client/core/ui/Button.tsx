import { useState, type ReactNode } from 'react';
import { onDangerControl } from '../theme/palettes';
import { useTheme } from '../theme/ThemeProvider';
import { Pressable } from './Pressable';
import { Spinner } from './Spinner';
import { textStyle } from './textStyle';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger' | 'dangerSecondary';
export type ButtonSize = 'sm' | 'md' | 'lg';

const HEIGHT: Record<ButtonSize, number> = { sm: 36, md: 44, lg: 52 };
const SIDE: Record<ButtonSize, number> = { sm: 16, md: 24, lg: 28 };

export interface ButtonProps {
  label: string;
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  disabled?: boolean;
  icon?: ReactNode;
  fullWidth?: boolean;
  onPress?: () => void;
  type?: 'button' | 'submit';
  /** Replaces the visible label for assistive technology when the label alone is ambiguous. */
  accessibilityLabel?: string;
  /** For a button that shows or hides a section: whether that section is open. */
  expanded?: boolean;
}

export function Button({
  label,
  variant = 'primary',
  size = 'md',
  loading,
  disabled,
  icon,
  fullWidth,
  onPress,
  type,
  accessibilityLabel,
  expanded,
}: ButtonProps) {
  const theme = useTheme();
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  const look = {
    primary: { background: c.primary, color: c.onPrimary, border: 'none' },
    secondary: { background: c.primarySoft, color: c.onPrimarySoft, border: 'none' },
    ghost: { background: 'transparent', color: c.primary, border: 'none' },
    danger: { background: c.danger, color: onDangerControl[theme.scheme], border: 'none' },
    dangerSecondary: { background: 'transparent', color: c.danger, border: `1px solid ${c.borderInput}` },
  }[variant];
  const idle = !!loading || !!disabled;
  const raised = (variant === 'primary' || variant === 'danger') && hover && !idle;

  return (
    <Pressable
      type={type}
      onPress={onPress}
      disabled={disabled}
      inactive={loading}
      aria-busy={loading || undefined}
      aria-disabled={idle || undefined}
      aria-label={accessibilityLabel}
      aria-expanded={expanded}
      background={look.background}
      overlay={look.color}
      hitSlop={size === 'sm' ? 4 : 0}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: fullWidth ? 'flex' : 'inline-flex',
        width: fullWidth ? '100%' : undefined,
        alignSelf: fullWidth ? 'stretch' : undefined,
        alignItems: 'center',
        justifyContent: 'center',
        gap: 8,
        minHeight: HEIGHT[size],
        paddingInline: SIDE[size],
        borderRadius: 999,
        border: look.border,
        color: look.color,
        boxShadow: raised ? 'var(--shadow-sm)' : 'none',
        boxSizing: 'border-box',
      }}
    >
      {loading ? <Spinner color={look.color} /> : icon}
      <span
        style={{
          ...textStyle('smallStrong'),
          ...(size === 'lg' ? { fontSize: 16, lineHeight: '22px' } : {}),
          letterSpacing: 0.1,
          textAlign: 'center',
          display: '-webkit-box',
          WebkitLineClamp: 2,
          WebkitBoxOrient: 'vertical',
          overflow: 'hidden',
        }}
      >
        {label}
      </span>
    </Pressable>
  );
}

export function IconButton({
  icon,
  label,
  onPress,
  tone = 'default',
  disabled,
}: {
  icon: ReactNode;
  label: string;
  onPress?: () => void;
  tone?: 'default' | 'primary' | 'outline';
  disabled?: boolean;
}) {
  const { colors } = useTheme();
  const primary = tone === 'primary';
  return (
    <Pressable
      onPress={onPress}
      disabled={disabled}
      aria-label={label}
      title={label}
      background={primary ? colors.primary : 'transparent'}
      overlay={primary ? colors.onPrimary : colors.text}
      hitSlop={4}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        flexShrink: 0,
        width: 44,
        height: 44,
        borderRadius: '50%',
        border: tone === 'outline' ? `1px solid ${colors.borderInput}` : 'none',
        color: primary ? colors.onPrimary : colors.text,
        boxSizing: 'border-box',
      }}
    >
      {icon}
    </Pressable>
  );
}

export function Fab({
  label,
  icon,
  onPress,
  compact,
}: {
  label: string;
  icon: ReactNode;
  onPress?: () => void;
  compact?: boolean;
}) {
  const { colors } = useTheme();
  const [hover, setHover] = useState(false);
  return (
    <Pressable
      onPress={onPress}
      aria-label={label}
      background={colors.primaryContainer}
      overlay={colors.onPrimaryContainer}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: 'inline-flex',
        alignSelf: 'flex-start',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 8,
        minWidth: 56,
        minHeight: 56,
        paddingInline: compact ? 0 : 20,
        borderRadius: 16,
        color: colors.onPrimaryContainer,
        boxShadow: hover ? 'var(--shadow-lg)' : 'var(--shadow-md)',
      }}
    >
      {icon}
      {!compact && <span style={{ ...textStyle('smallStrong'), fontSize: 15, whiteSpace: 'nowrap' }}>{label}</span>}
    </Pressable>
  );
}
