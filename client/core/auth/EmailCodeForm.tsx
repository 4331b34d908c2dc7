import { useState, type FormEvent } from 'react';
import { auth } from '../connection/session';
import { useI18n } from '../i18n/I18nProvider';
import { Button } from '../ui/Button';
import { Banner } from '../ui/Feedback';
import { TextField } from '../ui/TextField';
import { useFormFeedback } from './useFieldForm';

/**
 * The six-digit code every account e-mail carries beside its link, typed where the link cannot
 * be used (the e-mail was opened on a phone, or the system did not hand the link to the app).
 * A correct code signs in; `onVerified` says where to go next.
 */
export function EmailCodeForm({
  email,
  type,
  onVerified,
}: {
  email: string;
  type: 'signup' | 'recovery' | 'email';
  onVerified?: () => void;
}) {
  const { tr } = useI18n();
  const form = useFormFeedback();
  const [code, setCode] = useState('');

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (form.busy) return;
    const digits = code.replace(/\s+/g, '');
    if (!/^\d{6}$/.test(digits)) {
      form.setFieldErrors({ code: 'Enter the six digits from the email.' });
      return;
    }
    form.setFieldErrors({});
    form.setError(null);
    form.setBusy(true);
    try {
      const { error } = await auth().verifyOtp({ email, token: digits, type });
      if (error) form.showFailure(error);
      else onVerified?.();
    } catch (failure) {
      form.showFailure(failure);
    } finally {
      form.setBusy(false);
    }
  };

  return (
    <form onSubmit={(e) => void submit(e)} noValidate style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      {form.banner && <Banner tone="danger" title={form.banner} />}
      <TextField
        label={tr('Code from the email')}
        hint={tr('Or use the six-digit code from the same email.')}
        inputMode="numeric"
        autoComplete="one-time-code"
        maxLength={7}
        value={code}
        onChangeText={setCode}
        error={form.fieldError('code')}
      />
      <Button type="submit" label={tr('Continue')} variant="secondary" loading={form.busy} />
    </form>
  );
}
