import { Chip } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';

interface Option {
  value: string;
  label: string;
}

/**
 * A labelled, wrapping row of chips: checkboxes when the value is a list, a radio group when it
 * is a single value.
 */
export function Chips({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: readonly Option[];
  value: string | readonly string[];
  onChange: (value: string) => void;
}) {
  const several = Array.isArray(value);
  const labelId = `chips-${label.replace(/\W+/g, '-').toLowerCase()}`;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <span id={labelId} style={textStyle('label', 'textMuted')}>
        {label}
      </span>
      <div
        role={several ? 'group' : 'radiogroup'}
        aria-labelledby={labelId}
        style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}
      >
        {options.map((option) => (
          <Chip
            key={option.value}
            label={option.label}
            role={several ? 'checkbox' : 'radio'}
            selected={several ? (value as readonly string[]).includes(option.value) : value === option.value}
            onPress={() => onChange(option.value)}
          />
        ))}
      </div>
    </div>
  );
}
