import { useRef, type KeyboardEvent } from 'react';
import { useI18n } from '../../core/i18n';
import { Pressable } from '../../core/ui';
import { cssColor } from '../../core/ui/textStyle';

const STARS = [1, 2, 3, 4, 5];

/** A rating from 1 to 5 as a radio group of stars: one Tab stop, arrow keys move and choose. */
export function StarInput({ value, onChange }: { value: number; onChange: (value: number) => void }) {
  const { tr, trn, rtl } = useI18n();
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const focusable = value >= 1 ? value : 1;

  const onKeyDown = (event: KeyboardEvent, n: number) => {
    const forward = rtl ? 'ArrowLeft' : 'ArrowRight';
    const backward = rtl ? 'ArrowRight' : 'ArrowLeft';
    let next: number | null = null;
    if (event.key === forward || event.key === 'ArrowDown') next = n === 5 ? 1 : n + 1;
    else if (event.key === backward || event.key === 'ArrowUp') next = n === 1 ? 5 : n - 1;
    else if (event.key === 'Home') next = 1;
    else if (event.key === 'End') next = 5;
    if (next === null) return;
    event.preventDefault();
    onChange(next);
    refs.current[next - 1]?.focus();
  };

  return (
    <div role="radiogroup" aria-label={tr('Rating')} style={{ display: 'flex', gap: 2 }}>
      {STARS.map((n) => (
        <Pressable
          key={n}
          ref={(element) => {
            refs.current[n - 1] = element;
          }}
          role="radio"
          aria-checked={n === value}
          aria-label={trn('{count} star', '{count} stars', n, { count: n })}
          tabIndex={n === focusable ? 0 : -1}
          onPress={() => onChange(n)}
          onKeyDown={(event) => onKeyDown(event, n)}
          style={{
            minWidth: 44,
            minHeight: 44,
            display: 'inline-flex',
            alignItems: 'center',
            justifyContent: 'center',
            borderRadius: 8,
            fontSize: 28,
            lineHeight: 1,
            color: cssColor(n <= value ? 'warning' : 'borderStrong'),
          }}
        >
          <span aria-hidden="true">★</span>
        </Pressable>
      ))}
    </div>
  );
}
