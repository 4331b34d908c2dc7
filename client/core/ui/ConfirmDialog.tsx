import { useEffect, useId, useRef, type ReactNode } from 'react';
import { Button } from './Button';
import styles from './ConfirmDialog.module.css';
import { useDialogFocus } from './dialogFocus';
import { Banner } from './Feedback';
import { latinText, textStyle } from './textStyle';

export interface ConfirmDialogProps {
  visible: boolean;
  title: string;
  body?: string;
  confirmLabel: string;
  cancelLabel: string;
  tone?: 'danger' | 'primary';
  loading?: boolean;
  error?: string | null;
  confirmDisabled?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  children?: ReactNode;
}

/** Asks before a destructive or access-changing action; failures show inside it. */
export function ConfirmDialog({
  visible,
  title,
  body,
  confirmLabel,
  cancelLabel,
  tone = 'danger',
  loading,
  error,
  confirmDisabled,
  onConfirm,
  onCancel,
  children,
}: ConfirmDialogProps) {
  const titleId = useId();
  const bodyId = useId();
  const sheet = useRef<HTMLDivElement>(null);
  useDialogFocus(sheet, visible);

  // The escape key cancels like the backdrop does, and likewise not while the action runs.
  useEffect(() => {
    if (!visible) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !loading) onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [visible, loading, onCancel]);

  if (!visible) return null;
  return (
    <div className={styles.layer}>
      <div className={styles.backdrop} data-testid="dialog-backdrop" onClick={() => !loading && onCancel()} />
      <div
        ref={sheet}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={body ? bodyId : undefined}
        tabIndex={-1}
        className={styles.sheet}
      >
        <div className={styles.content}>
          <h2
            id={titleId}
            {...latinText(title)}
            style={{ margin: 0, ...textStyle('display', 'text'), fontSize: 24, lineHeight: '32px' }}
          >
            {title}
          </h2>
          {body && (
            <p id={bodyId} {...latinText(body)} style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
              {body}
            </p>
          )}
          {children}
          {error && <Banner tone="danger" title={error} />}
        </div>
        <div className={styles.footer}>
          <Button variant="ghost" label={cancelLabel} disabled={loading} onPress={onCancel} />
          <Button
            variant={tone === 'danger' ? 'danger' : 'primary'}
            label={confirmLabel}
            loading={loading}
            disabled={confirmDisabled}
            onPress={onConfirm}
          />
        </div>
      </div>
    </div>
  );
}
