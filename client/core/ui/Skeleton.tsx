import { useSyncExternalStore, type ReactNode } from 'react';
import { radius as radii, type RadiusName } from '../theme/tokens';
import styles from './Skeleton.module.css';
import { UI_TEXT } from './uiText';

function reducedMotionQuery(): MediaQueryList | null {
  return typeof globalThis.matchMedia === 'function' ? globalThis.matchMedia('(prefers-reduced-motion: reduce)') : null;
}

function subscribeReducedMotion(onChange: () => void) {
  const query = reducedMotionQuery();
  query?.addEventListener('change', onChange);
  return () => query?.removeEventListener('change', onChange);
}

/** The system's reduce-motion setting, followed live. */
export function useReducedMotion(): boolean {
  return useSyncExternalStore(
    subscribeReducedMotion,
    () => !!reducedMotionQuery()?.matches,
    () => false,
  );
}

export function Skeleton({
  width = '100%',
  height = 12,
  radius = 'sm',
}: {
  width?: number | string;
  height?: number;
  radius?: RadiusName | number;
}) {
  return (
    <div
      style={{
        width,
        height,
        flexShrink: 0,
        borderRadius: typeof radius === 'number' ? radius : radii[radius],
        background: 'var(--color-skeleton)',
      }}
    />
  );
}

/** Placeholder blocks announced as one busy progress element. */
export function SkeletonGroup({ label, children }: { label?: string; children?: ReactNode }) {
  const reduced = useReducedMotion();
  return (
    <div
      role="progressbar"
      aria-label={label ?? UI_TEXT.loading}
      aria-busy="true"
      className={reduced ? styles.still : styles.pulse}
    >
      <div aria-hidden="true" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        {children}
      </div>
    </div>
  );
}

const circle = <Skeleton width={40} height={40} radius={20} />;

export function SkeletonList({ rows = 4, avatar = true, label }: { rows?: number; avatar?: boolean; label?: string }) {
  return (
    <SkeletonGroup label={label}>
      <div className={styles.card} style={{ padding: '8px 0' }}>
        {Array.from({ length: rows }, (_, i) => (
          <div
            key={i}
            style={{
              display: 'flex',
              alignItems: 'center',
              gap: 12,
              padding: '12px 16px',
              minHeight: 60,
              boxSizing: 'border-box',
            }}
          >
            {avatar && circle}
            <div style={{ flex: 1, display: 'flex', flexDirection: 'column', gap: 8 }}>
              <Skeleton width={`${55 - ((13 * i) % 20)}%`} height={12} />
              <Skeleton width={`${80 - ((17 * i) % 30)}%`} height={10} />
            </div>
          </div>
        ))}
      </div>
    </SkeletonGroup>
  );
}

export function SkeletonCards({ count = 2, media = true, label }: { count?: number; media?: boolean; label?: string }) {
  return (
    <SkeletonGroup label={label}>
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className={styles.card} style={{ padding: 24, display: 'flex', flexDirection: 'column', gap: 12 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
            {circle}
            <div style={{ flex: 1, display: 'flex', flexDirection: 'column', gap: 8 }}>
              <Skeleton width="40%" height={12} />
              <Skeleton width="25%" height={10} />
            </div>
          </div>
          <Skeleton width="70%" height={14} />
          <Skeleton width="95%" height={10} />
          <Skeleton width="85%" height={10} />
          {media && i === 0 && <Skeleton height={180} radius={20} />}
        </div>
      ))}
    </SkeletonGroup>
  );
}
