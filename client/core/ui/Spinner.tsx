import styles from './Spinner.module.css';

/** A turning ring; labelled when it stands alone, hidden when a control already reports busy. */
export function Spinner({ size = 'small', color, label }: { size?: 'small' | 'large'; color: string; label?: string }) {
  const px = size === 'large' ? 36 : 18;
  return (
    <span
      className={styles.spinner}
      data-motion="essential"
      role={label ? 'progressbar' : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : true}
      style={{ width: px, height: px, borderColor: color, borderTopColor: 'transparent' }}
    />
  );
}
