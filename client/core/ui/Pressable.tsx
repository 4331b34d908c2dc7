import { forwardRef, useState, type ButtonHTMLAttributes, type CSSProperties, type ReactNode } from 'react';
import { focusRing, useKeyboardMode } from '../theme/interaction';
import { useTheme } from '../theme/ThemeProvider';
import { tint } from '../theme/tint';
import styles from './Pressable.module.css';

export interface PressableProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'onClick' | 'disabled'> {
  onPress?: () => void;
  disabled?: boolean;
  /** Pressing is ignored (a loading control), though the control is not marked disabled. */
  inactive?: boolean;
  /** The resting background; hover and press mix it toward `overlay`. */
  background?: string;
  overlay?: string;
  /** A fixed hover colour for the few controls whose hover is a palette colour, not a tint. */
  hoverBackground?: string;
  focusOffset?: number;
  /** How far beyond its edge a press still counts. */
  hitSlop?: number;
  children?: ReactNode;
}

/**
 * The base of everything pressable: the hover and press tint, the keyboard-only focus ring, the
 * dimmed look and ignored presses while disabled.
 */
export const Pressable = forwardRef<HTMLButtonElement, PressableProps>(function Pressable(
  {
    onPress,
    disabled,
    inactive,
    background = 'transparent',
    overlay,
    hoverBackground,
    focusOffset = 2,
    hitSlop = 0,
    className,
    style,
    children,
    ...rest
  },
  ref,
) {
  const theme = useTheme();
  const keyboard = useKeyboardMode();
  const [hovered, setHovered] = useState(false);
  const [pressed, setPressed] = useState(false);
  const [focused, setFocused] = useState(false);
  const idle = disabled || inactive;
  const state = idle ? { hovered: false, pressed: false } : { hovered, pressed };

  const computed: CSSProperties = {
    background:
      hoverBackground && state.hovered && !state.pressed
        ? hoverBackground
        : tint(background, state, overlay ?? theme.colors.text),
    ...focusRing(theme, focused, focusOffset, keyboard),
    ...(hitSlop ? ({ '--hit-slop': `-${hitSlop}px` } as CSSProperties) : {}),
    ...style,
  };

  return (
    <button
      ref={ref}
      type="button"
      disabled={disabled}
      className={[styles.pressable, idle ? styles.idle : '', hitSlop ? styles.slop : '', className ?? ''].join(' ')}
      style={computed}
      onClick={() => {
        if (!idle) onPress?.();
      }}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => {
        setHovered(false);
        setPressed(false);
      }}
      onPointerDown={() => setPressed(true)}
      onPointerUp={() => setPressed(false)}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
      {...rest}
    >
      {children}
    </button>
  );
});
