import { useState } from 'react';
import { useTheme } from '../theme/ThemeProvider';
import { textStyle } from '../ui/textStyle';
import { dateInputValue, timeInputValue, withDate, withTime } from './dateTimeRules';

export interface DateTimeFieldProps {
  label: string;
  value: Date;
  onChange: (value: Date) => void;
  mode?: 'datetime' | 'date' | 'time';
  minimumDate?: Date;
}

/** A date and/or time picked with the platform's own pickers. */
export function DateTimeField({ label, value, onChange, mode = 'datetime', minimumDate }: DateTimeFieldProps) {
  const theme = useTheme();
  const [focused, setFocused] = useState<'date' | 'time' | null>(null);
  const inputStyle = (part: 'date' | 'time', share: number) => ({
    flex: share,
    minWidth: 0,
    height: 52,
    boxSizing: 'border-box' as const,
    paddingInline: focused === part ? 15 : 16,
    borderRadius: 12,
    border: focused === part ? `2px solid ${theme.colors.primary}` : `1px solid ${theme.colors.borderInput}`,
    background: theme.colors.surface,
    outline: 'none',
    colorScheme: theme.scheme,
    ...textStyle('body', 'text'),
  });
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
      <span aria-hidden="true" style={textStyle('smallStrong', focused ? 'primary' : 'textMuted')}>
        {label}
      </span>
      <div style={{ display: 'flex', gap: 8 }}>
        {mode !== 'time' && (
          <input
            type="date"
            aria-label={label}
            value={dateInputValue(value)}
            min={minimumDate ? dateInputValue(minimumDate) : undefined}
            onChange={(e) => {
              const next = withDate(value, e.target.value);
              if (next) onChange(next);
            }}
            onFocus={() => setFocused('date')}
            onBlur={() => setFocused(null)}
            style={inputStyle('date', 1.4)}
          />
        )}
        {mode !== 'date' && (
          <input
            type="time"
            step={300}
            aria-label={mode === 'time' ? label : `${label}, time`}
            value={timeInputValue(value)}
            onChange={(e) => {
              const next = withTime(value, e.target.value);
              if (next) onChange(next);
            }}
            onFocus={() => setFocused('time')}
            onBlur={() => setFocused(null)}
            style={inputStyle('time', 1)}
          />
        )}
      </div>
    </div>
  );
}
