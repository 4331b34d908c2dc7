import type { ReactNode } from 'react';
import { onDangerControl } from '../theme/palettes';
import { useTheme } from '../theme/ThemeProvider';
import { CheckMark } from './CheckMark';
import { Pressable } from './Pressable';
import { RadioGroup } from './RadioGroup';
import { centredBox, latinText, textStyle } from './textStyle';

export function Checkbox({
  checked,
  onChange,
  label,
  description,
  disabled,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  description?: string;
  disabled?: boolean;
}) {
  const { colors } = useTheme();
  return (
    <Pressable
      role="checkbox"
      aria-checked={checked}
      aria-label={label}
      aria-description={description}
      disabled={disabled}
      onPress={() => onChange(!checked)}
      style={{
        display: 'flex',
        gap: 12,
        minHeight: 44,
        borderRadius: 8,
        alignItems: description ? 'flex-start' : 'center',
        width: '100%',
        textAlign: 'start',
      }}
    >
      <span
        aria-hidden="true"
        style={{
          ...centredBox(20),
          boxSizing: 'border-box',
          borderRadius: 4,
          border: `2px solid ${checked ? colors.primary : colors.textMuted}`,
          background: checked ? colors.primary : 'transparent',
          marginTop: description ? 2 : 0,
        }}
      >
        {checked && <CheckMark color={colors.onPrimary} scale={0.9} />}
      </span>
      <span style={{ display: 'flex', flexDirection: 'column' }}>
        <span {...latinText(label)} style={textStyle('body', 'text')}>
          {label}
        </span>
        {description && (
          <span {...latinText(description)} style={textStyle('small', 'textMuted')}>
            {description}
          </span>
        )}
      </span>
    </Pressable>
  );
}

export function Switch({
  value,
  onValueChange,
  accessibilityLabel,
  disabled,
  tone = 'primary',
}: {
  value: boolean;
  onValueChange: (value: boolean) => void;
  accessibilityLabel?: string;
  disabled?: boolean;
  tone?: 'primary' | 'danger';
}) {
  const theme = useTheme();
  const { colors } = theme;
  const on = tone === 'danger' ? colors.danger : colors.primary;
  const knobOn = tone === 'danger' ? onDangerControl[theme.scheme] : colors.onPrimary;
  return (
    <Pressable
      role="switch"
      aria-checked={value}
      aria-label={accessibilityLabel}
      disabled={disabled}
      onPress={() => onValueChange(!value)}
      hitSlop={8}
      background={value ? on : colors.surfaceMuted}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: value ? 'flex-end' : 'flex-start',
        flexShrink: 0,
        width: 52,
        height: 32,
        boxSizing: 'border-box',
        borderRadius: 16,
        border: `2px solid ${value ? on : colors.borderInput}`,
        padding: value ? 2 : 6,
      }}
    >
      <span
        aria-hidden="true"
        style={{
          display: 'inline-flex',
          alignItems: 'center',
          justifyContent: 'center',
          width: value ? 24 : 16,
          height: value ? 24 : 16,
          borderRadius: '50%',
          background: value ? knobOn : colors.borderInput,
        }}
      >
        {value && <CheckMark color={on} scale={0.9} />}
      </span>
    </Pressable>
  );
}

export function SwitchRow({
  title,
  description,
  value,
  onValueChange,
  accessibilityLabel,
  disabled,
  tone,
}: {
  title: string;
  description?: string;
  value: boolean;
  onValueChange: (value: boolean) => void;
  accessibilityLabel?: string;
  disabled?: boolean;
  tone?: 'primary' | 'danger';
}) {
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 12, minHeight: 44 }}>
      <div style={{ flex: 1 }}>
        <div {...latinText(title)} style={textStyle('bodyStrong', 'text')}>
          {title}
        </div>
        {description && (
          <div {...latinText(description)} style={textStyle('small', 'textMuted')}>
            {description}
          </div>
        )}
      </div>
      <Switch
        value={value}
        onValueChange={onValueChange}
        accessibilityLabel={accessibilityLabel ?? title}
        disabled={disabled}
        tone={tone}
      />
    </div>
  );
}

export function Chip({
  label,
  selected,
  onPress,
  leading,
  trailing,
  role = 'radio',
  accessibilityLabel,
  lang,
}: {
  label: string;
  selected?: boolean;
  onPress?: () => void;
  leading?: ReactNode;
  trailing?: ReactNode;
  role?: 'radio' | 'checkbox' | 'button';
  accessibilityLabel?: string;
  lang?: string;
}) {
  const { colors } = useTheme();
  return (
    <Pressable
      role={role}
      aria-checked={role === 'button' ? undefined : !!selected}
      aria-pressed={role === 'button' ? !!selected : undefined}
      aria-label={accessibilityLabel ?? label}
      lang={lang}
      onPress={onPress}
      hitSlop={6}
      background={selected ? colors.primarySoft : 'transparent'}
      overlay={selected ? colors.onPrimarySoft : colors.text}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 8,
        minHeight: 36,
        paddingInline: 14,
        borderRadius: 8,
        boxSizing: 'border-box',
        border: `1px solid ${selected ? colors.primarySoft : colors.borderInput}`,
      }}
    >
      {leading ?? (selected ? <CheckMark color={colors.onPrimarySoft} scale={0.9} /> : null)}
      <span {...latinText(label)} style={{ ...textStyle('smallStrong', selected ? 'onPrimarySoft' : 'textMuted'), whiteSpace: 'nowrap' }}>
        {label}
      </span>
      {trailing}
    </Pressable>
  );
}

export interface SegmentOption<T extends string> {
  value: T;
  label: string;
}

export function SegmentedControl<T extends string>({
  options,
  value,
  onChange,
  label,
}: {
  options: readonly SegmentOption<T>[];
  value: T;
  onChange: (value: T) => void;
  label: string;
}) {
  const { colors } = useTheme();
  return (
    <RadioGroup
      label={label}
      style={{ display: 'flex', border: `1px solid ${colors.borderInput}`, borderRadius: 999, overflow: 'hidden' }}
    >
      {options.map((option, index) => {
        const selected = option.value === value;
        return (
          <Pressable
            key={option.value}
            role="radio"
            aria-checked={selected}
            onPress={() => onChange(option.value)}
            focusOffset={-3}
            background={selected ? colors.primarySoft : 'transparent'}
            style={{
              flex: 1,
              display: 'inline-flex',
              alignItems: 'center',
              justifyContent: 'center',
              gap: 8,
              minHeight: 42,
              paddingInline: 12,
              borderInlineStart: index > 0 ? `1px solid ${colors.borderInput}` : 'none',
            }}
          >
            {selected && <CheckMark color={colors.onPrimarySoft} scale={0.9} />}
            <span style={textStyle('smallStrong', selected ? 'onPrimarySoft' : 'text')}>{option.label}</span>
          </Pressable>
        );
      })}
    </RadioGroup>
  );
}
