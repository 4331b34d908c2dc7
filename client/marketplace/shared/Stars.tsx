import { useI18n } from '../../core/i18n';
import { cssColor } from '../../core/ui/textStyle';

/** A rating as five stars, read out as "{value} out of 5 stars". */
export function Stars({ value, size = 16 }: { value: number; size?: number }) {
  const { tr } = useI18n();
  const filled = Math.max(0, Math.min(5, Math.round(value)));
  return (
    <span role="img" aria-label={tr('{value} out of 5 stars', { value: value.toFixed(1) })} style={{ fontSize: size, letterSpacing: 1 }}>
      <span aria-hidden="true" style={{ color: cssColor('warning') }}>
        {'★'.repeat(filled)}
      </span>
      <span aria-hidden="true" style={{ color: cssColor('border') }}>
        {'★'.repeat(5 - filled)}
      </span>
    </span>
  );
}
