import { useId, useState, type InputHTMLAttributes, type ReactNode } from 'react';
import { useTheme } from '../theme/ThemeProvider';
import { Pressable } from './Pressable';
import { latinText, textStyle } from './textStyle';
import { UI_TEXT } from './uiText';

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement & HTMLTextAreaElement>, 'onChange'> {
  label: string;
  error?: string | null;
  hint?: string;
  right?: ReactNode;
  secureTextEntry?: boolean;
  multiline?: boolean;
  /** The height of a multi-line field in lines of text. */
  rows?: number;
  onChangeText?: (text: string) => void;
}

/** A labelled text input; an error replaces the hint and is announced. */
export function TextField({
  label,
  error,
  hint,
  right,
  secureTextEntry,
  multiline,
  rows,
  onChangeText,
  ...input
}: TextFieldProps) {
  const { colors } = useTheme();
  const [focused, setFocused] = useState(false);
  const [revealed, setRevealed] = useState(false);
  const id = useId();
  const messageId = `${id}-message`;
  const thick = focused || !!error;
  const borderColor = error ? colors.danger : focused ? colors.primary : colors.borderInput;
  const labelColor = error ? 'danger' : focused ? 'primary' : 'textMuted';
  // The thicker border takes its extra pixel from the padding, so the text never moves.
  const inputStyle = {
    flex: 1,
    minWidth: 0,
    border: 'none',
    outline: 'none',
    background: 'transparent',
    ...textStyle('body', 'text'),
    padding: `${thick ? 11 : 12}px 0`,
    resize: 'none' as const,
    minHeight: multiline ? 120 - 2 * (thick ? 2 : 1) : undefined,
  };
  // What someone types is laid out in its own direction (an Arabic note on an English page starts
  // at the right); a field of fixed direction, such as an e-mail address, says so itself.
  const shared = {
    dir: 'auto',
    ...input,
    id,
    'aria-invalid': error ? true : undefined,
    'aria-describedby': error || hint ? messageId : undefined,
    onFocus: () => setFocused(true),
    onBlur: () => setFocused(false),
    onChange: (e: { target: { value: string } }) => onChangeText?.(e.target.value),
    style: inputStyle,
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
      <label htmlFor={id} {...latinText(label)} style={textStyle('smallStrong', labelColor)}>
        {label}
      </label>
      <div
        style={{
          display: 'flex',
          alignItems: multiline ? 'flex-start' : 'center',
          background: colors.surface,
          borderRadius: 12,
          minHeight: multiline ? 120 : 52,
          boxSizing: 'border-box',
          border: `${thick ? 2 : 1}px solid ${borderColor}`,
          paddingInline: thick ? 15 : 16,
        }}
      >
        {multiline ? (
          <textarea {...shared} rows={rows} />
        ) : (
          <input
            {...shared}
            type={secureTextEntry && !revealed ? 'password' : secureTextEntry ? 'text' : (input.type ?? 'text')}
          />
        )}
        {secureTextEntry ? (
          <Pressable
            onPress={() => setRevealed((r) => !r)}
            aria-label={revealed ? UI_TEXT.hidePassword : UI_TEXT.showPassword}
            hitSlop={8}
            style={{
              minHeight: 44,
              marginInlineStart: 8,
              paddingInline: 4,
              borderRadius: 8,
              ...textStyle('smallStrong', 'primary'),
            }}
          >
            {revealed ? UI_TEXT.hide : UI_TEXT.show}
          </Pressable>
        ) : (
          right
        )}
      </div>
      {error ? (
        <p
          id={messageId}
          role="alert"
          aria-live="polite"
          {...latinText(error)}
          style={{ margin: 0, ...textStyle('small', 'danger') }}
        >
          {error}
        </p>
      ) : hint ? (
        <p id={messageId} {...latinText(hint)} style={{ margin: 0, ...textStyle('small', 'textSubtle') }}>
          {hint}
        </p>
      ) : null}
    </div>
  );
}

export function Field({ label, hint, children }: { label: string; hint?: string; children?: ReactNode }) {
  return (
    <div role="group" aria-label={label} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 2 }}>
        <span {...latinText(label)} style={textStyle('smallStrong', 'textMuted')}>
          {label}
        </span>
        {hint && (
          <span {...latinText(hint)} style={textStyle('small', 'textSubtle')}>
            {hint}
          </span>
        )}
      </div>
      {children}
    </div>
  );
}
