import type { CSSProperties, ReactNode } from 'react';
import { useIsWide } from '../theme/interaction';
import { MAX_CONTENT_WIDTH } from '../theme/tokens';
import styles from './Screen.module.css';

export interface ScreenProps {
  scroll?: boolean;
  edges?: ('top' | 'bottom' | 'left' | 'right')[];
  padded?: boolean;
  maxWidth?: number;
  footer?: ReactNode;
  contentStyle?: CSSProperties;
  /** Pull-to-refresh has no counterpart on a desktop window; a refresh action is offered instead. */
  refreshControl?: ReactNode;
  panel?: boolean;
  children?: ReactNode;
}

const safeArea = { top: 'paddingTop', bottom: 'paddingBottom', left: 'paddingLeft', right: 'paddingRight' } as const;

/** A page on the background colour with a centred content column. */
export function Screen({
  scroll = true,
  edges = ['top'],
  padded = true,
  maxWidth = MAX_CONTENT_WIDTH,
  footer,
  contentStyle,
  refreshControl,
  panel,
  children,
}: ScreenProps) {
  const wide = useIsWide();
  const sheet = !!panel && wide;
  const side = padded ? (wide ? 32 : 16) : 0;
  const edgeStyle: CSSProperties = {};
  for (const edge of edges) edgeStyle[safeArea[edge]] = `env(safe-area-inset-${edge})`;

  const column: CSSProperties = {
    maxWidth: maxWidth + (padded && wide ? 64 : 0),
    paddingInline: side,
    paddingTop: sheet ? 32 : side,
    paddingBottom: sheet ? 32 : scroll ? 96 : side,
    gap: wide ? 24 : 16,
    ...(sheet ? { marginBlock: 32 } : {}),
    ...contentStyle,
  };
  return (
    <div className={styles.screen} style={edgeStyle}>
      <div className={scroll ? styles.scroll : styles.fixed}>
        {refreshControl}
        <div className={`${styles.column} ${sheet ? styles.sheet : ''}`} style={column}>
          {children}
        </div>
      </div>
      {footer}
    </div>
  );
}
