import type { ReactNode } from 'react';
import { useTheme } from '../theme/ThemeProvider';
import { Pressable } from './Pressable';
import { centredBox, textStyle, userTextAttributes } from './textStyle';
import { avatarTone, initials } from './avatar';
import styles from './ListRow.module.css';

export interface ListRowProps {
  title: string;
  subtitle?: string;
  left?: ReactNode;
  right?: ReactNode;
  onPress?: () => void;
  accessibilityHint?: string;
  trailingText?: string;
  emphasized?: boolean;
  /** The text the `right` element shows (a badge), added to the row's name after its own texts. */
  rightText?: string;
  /** Which of the row's texts someone wrote (a name, a message): they keep their own direction. */
  userText?: readonly ('title' | 'subtitle')[];
}

const rowStyle = {
  display: 'flex',
  alignItems: 'center',
  gap: 16,
  padding: '12px 16px',
  minHeight: 64,
  boxSizing: 'border-box',
  borderRadius: 16,
  width: '100%',
} as const;

/** A row of a list; it is a button only when it does something. */
export function ListRow({
  title,
  subtitle,
  left,
  right,
  onPress,
  accessibilityHint,
  trailingText,
  emphasized,
  rightText,
  userText = [],
}: ListRowProps) {
  // The name holds every text the row shows, in the order they stand in the page (the trailing
  // text is placed beside the title by the grid), so people who speak to their computer can say
  // what they see.
  const label = [title, subtitle, trailingText, rightText].filter(Boolean).join(', ');
  const content = (
    <>
      {left}
      <div
        style={{
          flex: 1,
          minWidth: 0,
          textAlign: 'start',
          display: 'grid',
          gridTemplateColumns: 'minmax(0, 1fr) auto',
          columnGap: 8,
          alignItems: 'baseline',
        }}
      >
        <span
          {...userTextAttributes(userText.includes('title'))}
          style={{
            ...textStyle(emphasized ? 'bodyStrong' : 'body', 'text'),
            gridRow: 1,
            gridColumn: trailingText ? 1 : '1 / -1',
            minWidth: 0,
            overflow: 'hidden',
            textOverflow: 'ellipsis',
            whiteSpace: 'nowrap',
          }}
        >
          {title}
        </span>{' '}
        {subtitle && (
          <span
            {...userTextAttributes(userText.includes('subtitle'))}
            style={{
              ...textStyle('small', emphasized ? 'text' : 'textMuted'),
              gridRow: 2,
              gridColumn: '1 / -1',
              display: '-webkit-box',
              WebkitLineClamp: 2,
              WebkitBoxOrient: 'vertical',
              overflow: 'hidden',
            }}
          >
            {subtitle}
          </span>
        )}{' '}
        {trailingText && (
          <span style={{ ...textStyle('caption', emphasized ? 'primary' : 'textSubtle'), gridRow: 1, gridColumn: 2 }}>
            {trailingText}
          </span>
        )}
      </div>{' '}
      {right}
    </>
  );
  if (!onPress) {
    return (
      <div style={rowStyle} aria-label={label} role="group">
        {content}
      </div>
    );
  }
  return (
    <Pressable
      onPress={onPress}
      aria-label={label}
      aria-description={accessibilityHint}
      focusOffset={-2}
      style={rowStyle}
    >
      {content}
    </Pressable>
  );
}

export function Avatar({ name, uri, size = 40 }: { name: string; uri?: string | null; size?: number }) {
  const theme = useTheme();
  if (uri) {
    return (
      <img
        src={uri}
        alt=""
        aria-hidden="true"
        width={size}
        height={size}
        style={{ borderRadius: '50%', objectFit: 'cover', flexShrink: 0 }}
      />
    );
  }
  const tone = avatarTone(name, theme.scheme);
  return (
    <span
      aria-hidden="true"
      className={styles.initials}
      data-initials={initials(name)}
      style={{
        ...centredBox(size),
        borderRadius: '50%',
        background: tone.background,
        ...textStyle('smallStrong'),
        color: tone.foreground,
        fontSize: Math.round(0.4 * size),
        lineHeight: `${Math.round(0.5 * size)}px`,
      }}
    />
  );
}
