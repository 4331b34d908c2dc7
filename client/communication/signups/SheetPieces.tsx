import type { ReactNode } from 'react';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { IconTile } from '../../core/ui';
import { progressPercent } from './sheetRules';
import styles from './Signups.module.css';

/** How much of an item is claimed: green once it is full. */
export function ProgressBar({ claimed, needed }: { claimed: number; needed: number }) {
  const full = claimed >= needed;
  return (
    <div aria-hidden="true" className={styles.track}>
      <div
        className={full ? `${styles.fill} ${styles.full}` : styles.fill}
        style={{ width: `${progressPercent(claimed, needed)}%` }}
      />
    </div>
  );
}

/** The icon, title, "class · when/where" line and details shared by the sheet and conference cards. */
export function ItemHeader({
  icon,
  title,
  subtitle,
  details,
  lang,
}: {
  icon: ReactNode;
  title: string;
  subtitle: string;
  details?: string | null;
  lang?: string;
}) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div style={{ display: 'flex', gap: 12, alignItems: 'flex-start' }}>
        <IconTile icon={icon} />
        <div style={{ display: 'flex', flexDirection: 'column', gap: 2, minWidth: 0 }}>
          <h3
            lang={lang}
            {...USER_TEXT}
            style={{ margin: 0, ...textStyle('heading', 'text'), overflowWrap: 'anywhere' }}
          >
            {title}
          </h3>
          {subtitle && <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{subtitle}</p>}
        </div>
      </div>
      {details && (
        <p
          lang={lang}
          {...USER_TEXT}
          style={{ margin: 0, whiteSpace: 'pre-wrap', overflowWrap: 'anywhere', ...textStyle('body', 'text') }}
        >
          {details}
        </p>
      )}
    </div>
  );
}

export function joinPresent(parts: readonly (string | null | undefined | false)[]): string {
  return parts.filter((part): part is string => !!part).join(' · ');
}
