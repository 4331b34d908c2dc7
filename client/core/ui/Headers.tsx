import type { ReactNode } from 'react';
import { useIsWide } from '../theme/interaction';
import { latinText, textStyle, userTextAttributes } from './textStyle';

export function PageHeader({
  title,
  subtitle,
  eyebrow,
  actions,
  back,
  userText = [],
}: {
  title: string;
  subtitle?: string;
  eyebrow?: string;
  actions?: ReactNode;
  back?: ReactNode;
  /** Which of the header's texts someone wrote (a workspace's name, a draft's title). */
  userText?: readonly ('title' | 'subtitle' | 'eyebrow')[];
}) {
  const wide = useIsWide();
  const titleStyle = wide ? { fontSize: 36, lineHeight: '44px' } : {};
  return (
    <header style={{ display: 'flex', flexDirection: 'column', gap: 8, marginBottom: 4 }}>
      {back && <div style={{ marginInlineStart: -8 }}>{back}</div>}
      <div
        style={{ display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'flex-end', justifyContent: 'space-between' }}
      >
        <div style={{ flex: '1 1 240px' }}>
          {eyebrow && (
            <p
              {...userTextAttributes(userText.includes('eyebrow'))}
              style={{ margin: 0, ...textStyle('smallStrong', 'primary') }}
            >
              {eyebrow}
            </p>
          )}
          <h1
            {...latinText(title)}
            {...userTextAttributes(userText.includes('title'))}
            style={{ margin: 0, ...textStyle('display', 'text'), ...titleStyle }}
          >
            {title}
          </h1>
          {subtitle && (
            <p
              {...latinText(subtitle)}
              {...userTextAttributes(userText.includes('subtitle'))}
              style={{ margin: 0, ...textStyle('body', 'textMuted') }}
            >
              {subtitle}
            </p>
          )}
        </div>
        {actions && <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>{actions}</div>}
      </div>
    </header>
  );
}

export function SectionHeader({ title, subtitle, action }: { title: string; subtitle?: string; action?: ReactNode }) {
  return (
    <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-end', gap: 12, marginTop: 8 }}>
      <div>
        <h2 {...latinText(title)} style={{ margin: 0, ...textStyle('title', 'text') }}>
          {title}
        </h2>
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

export function SectionLabel({ children }: { children: ReactNode }) {
  return (
    <h3 style={{ margin: 0, marginTop: 8, marginInlineStart: 4, ...textStyle('label', 'primary') }}>{children}</h3>
  );
}

export function Divider({ inset = 0 }: { inset?: number }) {
  return (
    <hr style={{ border: 'none', height: 1, margin: 0, marginInlineStart: inset, background: 'var(--color-border)' }} />
  );
}
