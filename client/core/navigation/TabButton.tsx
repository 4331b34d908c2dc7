import { useState } from 'react';
import { Link } from 'react-router';
import { useI18n } from '../i18n/I18nProvider';
import { focusRing, useKeyboardMode } from '../theme/interaction';
import { useTheme } from '../theme/ThemeProvider';
import { textStyle } from '../ui/textStyle';
import { badgeText, tabName, type Tab } from './tabs';
import styles from './TabButton.module.css';

/** One tab of the bar or the rail: an icon pill, an optional unread badge and a short label. */
export function TabButton({
  tab,
  active,
  wide,
  count = 0,
}: {
  tab: Tab;
  active: boolean;
  wide: boolean;
  count?: number;
}) {
  const { tr } = useI18n();
  const theme = useTheme();
  const { colors } = theme;
  const keyboard = useKeyboardMode();
  const [hovered, setHovered] = useState(false);
  const [pressed, setPressed] = useState(false);
  const [focused, setFocused] = useState(false);
  const badge = badgeText(count);
  const shown = tr(tab.shortLabel ?? tab.label);
  const accessibleLabel = tabName(tr(tab.label), shown, count, tr('Unread'));
  const pill = active
    ? colors.primarySoft
    : pressed
      ? colors.surfacePressed
      : hovered
        ? colors.surfaceMuted
        : 'transparent';
  const TabIcon = tab.icon;

  return (
    <Link
      to={tab.path}
      aria-label={accessibleLabel}
      aria-current={active ? 'page' : undefined}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => {
        setHovered(false);
        setPressed(false);
      }}
      onPointerDown={() => setPressed(true)}
      onPointerUp={() => setPressed(false)}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 4,
        minHeight: 56,
        borderRadius: theme.radius.lg,
        width: wide ? 88 : undefined,
        flex: wide ? undefined : '1 1 0',
        minWidth: 0,
        textDecoration: 'none',
        ...focusRing(theme, focused, 0, keyboard),
      }}
    >
      <span
        style={{
          position: 'relative',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          width: 56,
          height: 32,
          borderRadius: 16,
          background: pill,
        }}
      >
        <TabIcon
          size={24}
          color={active ? colors.onPrimarySoft : colors.textMuted}
          strokeWidth={active ? 2.25 : 1.75}
          aria-hidden="true"
        />
        {badge && (
          <span
            aria-hidden="true"
            className={styles.badge}
            data-count={badge}
            style={{
              position: 'absolute',
              top: -2,
              insetInlineEnd: 8,
              height: 18,
              minWidth: 18,
              boxSizing: 'border-box',
              borderRadius: 9,
              paddingInline: 4,
              background: colors.badge,
              border: `2px solid ${colors.chrome}`,
              color: colors.onBadge,
              fontSize: 10,
              lineHeight: '12px',
              fontWeight: 700,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
            }}
          />
        )}
      </span>
      <span
        style={{
          ...textStyle('caption', active ? 'text' : 'textMuted'),
          fontSize: 12,
          lineHeight: '16px',
          fontWeight: active ? 700 : 500,
          whiteSpace: 'nowrap',
          overflow: 'hidden',
          textOverflow: 'ellipsis',
          maxWidth: wide ? 84 : '100%',
        }}
      >
        {shown}
      </span>
    </Link>
  );
}
