import type { ReactNode } from 'react';
import type { ColorName } from '../theme/palettes';
import { Spinner } from './Spinner';
import { centredBox, cssColor, latinText, textStyle } from './textStyle';
import { UI_TEXT } from './uiText';

export type BadgeTone = 'neutral' | 'primary' | 'danger' | 'warning' | 'success' | 'sensitive';

const BADGE_COLORS: Record<BadgeTone, [ColorName, ColorName]> = {
  neutral: ['surfaceMuted', 'textMuted'],
  primary: ['primarySoft', 'onPrimarySoft'],
  danger: ['dangerSoft', 'danger'],
  warning: ['warningSoft', 'warning'],
  success: ['successSoft', 'success'],
  sensitive: ['sensitiveSoft', 'sensitive'],
};

export function Badge({ label, tone = 'neutral', icon }: { label: string; tone?: BadgeTone; icon?: ReactNode }) {
  const [background, color] = BADGE_COLORS[tone];
  return (
    <span
      style={{
        display: 'inline-flex',
        alignSelf: 'flex-start',
        alignItems: 'center',
        gap: 4,
        borderRadius: 8,
        padding: '3px 8px',
        background: cssColor(background),
        ...textStyle('caption', tone === 'neutral' ? 'textMuted' : color),
        fontWeight: 600,
      }}
    >
      {icon}
      {label}
    </span>
  );
}

export type BannerTone = 'info' | 'warning' | 'danger' | 'sensitive' | 'success';

const BANNER_COLORS: Record<BannerTone, [ColorName, ColorName]> = {
  info: ['primarySoft', 'onPrimarySoft'],
  warning: ['warningSoft', 'warning'],
  danger: ['dangerSoft', 'danger'],
  sensitive: ['sensitiveSoft', 'sensitive'],
  success: ['successSoft', 'success'],
};

// Danger and warning banners are alerts and a success banner (a saved form) is a status; all are
// read out politely, after what the user is hearing, and once, when they appear or change. An info
// banner is part of the screen and read with it.
const BANNER_ANNOUNCEMENT: Record<BannerTone, { role?: 'alert' | 'status'; 'aria-live'?: 'polite' }> = {
  danger: { role: 'alert', 'aria-live': 'polite' },
  warning: { role: 'alert', 'aria-live': 'polite' },
  success: { role: 'status' },
  info: {},
  sensitive: {},
};

/** A message in a box; danger, warning and success banners are announced. */
export function Banner({
  title,
  body,
  tone = 'info',
  icon,
  action,
}: {
  title: string;
  body?: string;
  tone?: BannerTone;
  icon?: ReactNode;
  action?: ReactNode;
}) {
  const [background, titleColor] = BANNER_COLORS[tone];
  return (
    <div
      {...BANNER_ANNOUNCEMENT[tone]}
      style={{
        display: 'flex',
        flexDirection: 'column',
        gap: 12,
        borderRadius: 20,
        padding: '16px 20px',
        background: cssColor(background),
      }}
    >
      <div style={{ display: 'flex', gap: 12, alignItems: 'flex-start' }}>
        {icon && <span style={{ marginTop: 2, color: cssColor(titleColor), display: 'inline-flex' }}>{icon}</span>}
        <div style={{ flex: 1 }}>
          <p {...latinText(title)} style={{ margin: 0, ...textStyle('smallStrong', titleColor), fontSize: 15 }}>
            {title}
          </p>
          {body && (
            <p {...latinText(body)} style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
              {body}
            </p>
          )}
        </div>
      </div>
      {action && <div style={{ marginInlineStart: icon ? 32 : 0 }}>{action}</div>}
    </div>
  );
}

export function Stat({ label, value, hint }: { label: string; value: string | number; hint?: string }) {
  return (
    <div style={{ flex: '1 1 160px', padding: '20px 24px', borderRadius: 28, background: cssColor('surfaceMuted') }}>
      <p style={{ margin: 0, ...textStyle('smallStrong', 'textMuted') }}>{label}</p>
      <p style={{ margin: 0, ...textStyle('display', 'text'), fontSize: 34, lineHeight: '42px' }}>{value}</p>
      {hint && <p style={{ margin: 0, ...textStyle('small', 'textSubtle') }}>{hint}</p>}
    </div>
  );
}

export function EmptyState({
  icon,
  title,
  body,
  action,
  compact,
}: {
  icon?: ReactNode;
  title: string;
  body?: string;
  action?: ReactNode;
  compact?: boolean;
}) {
  return (
    <div
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        textAlign: 'center',
        gap: 8,
        background: cssColor('surfaceMuted'),
        borderRadius: 28,
        padding: `${compact ? 24 : 48}px 24px`,
      }}
    >
      {icon && (
        <span
          aria-hidden="true"
          style={{
            ...centredBox(72),
            borderRadius: '50%',
            background: cssColor('primarySoft'),
            color: cssColor('primary'),
          }}
        >
          {icon}
        </span>
      )}
      <h2 style={{ margin: 0, ...textStyle('title', 'text') }}>{title}</h2>
      {body && <p style={{ margin: 0, maxWidth: 440, ...textStyle('body', 'textMuted') }}>{body}</p>}
      {action && <div style={{ marginTop: 12 }}>{action}</div>}
    </div>
  );
}

export function LoadingState({ label }: { label?: string }) {
  return (
    <div style={{ display: 'flex', justifyContent: 'center', padding: '48px 0' }}>
      <Spinner size="large" color={cssColor('primary')} label={label ?? UI_TEXT.loading} />
    </div>
  );
}
