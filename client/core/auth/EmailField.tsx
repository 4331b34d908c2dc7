import { useI18n } from '../i18n/I18nProvider';
import { TextField, type TextFieldProps } from '../ui/TextField';

/**
 * The "Email" field of the account forms. An address is always written left to right, never
 * capitalised, and offered the e-mail keyboard and the saved address, in every language.
 */
export function EmailField(props: Omit<TextFieldProps, 'label' | 'type'>) {
  const { tr } = useI18n();
  return (
    <TextField
      label={tr('Email')}
      type="email"
      dir="ltr"
      inputMode="email"
      autoCapitalize="none"
      autoComplete="email"
      {...props}
    />
  );
}
