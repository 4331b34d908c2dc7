import { useState, type FormEvent } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { auth } from '../connection/session';
import { useI18n } from '../i18n/I18nProvider';
import { useAuth } from '../identity/AuthProvider';
import { AuthShell } from '../pieces/AuthShell';
import { passwordRule } from '../schemas/accountSchemas';
import { check } from '../schemas/issues';
import { Button } from '../ui/Button';
import { Banner, LoadingState } from '../ui/Feedback';
import { TextField } from '../ui/TextField';
import { textStyle } from '../ui/textStyle';
import { EmailCodeForm } from './EmailCodeForm';
import { useFormFeedback } from './useFieldForm';

/** Where a reset e-mail leads: the link's session lets the user choose a new password. */
export function ResetPasswordScreen() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const { session, loading } = useAuth();
  // Sent here from sign-in to type the e-mail's code instead of following its link.
  const codeFor = (useLocation().state as { email?: unknown } | null)?.email;
  const form = useFormFeedback();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [done, setDone] = useState(false);

  if (loading) return <LoadingState />;

  if (done) {
    return (
      <AuthShell title={tr('Password updated')} subtitle={tr('You’re signed in with your new password.')}>
        <Button label={tr('Continue')} size="lg" onPress={() => void navigate('/', { replace: true })} />
      </AuthShell>
    );
  }

  if (!session && typeof codeFor === 'string') {
    return (
      <AuthShell title={tr('Reset your password')}>
        <EmailCodeForm email={codeFor} type="recovery" />
        <Button
          label={tr('Back to sign in')}
          variant="ghost"
          onPress={() => void navigate('/sign-in', { replace: true })}
        />
      </AuthShell>
    );
  }

  if (!session) {
    return (
      <AuthShell title={tr('Link expired')} subtitle={tr('Password reset links work once and expire after an hour.')}>
        <Button label={tr('Back to sign in')} onPress={() => void navigate('/sign-in', { replace: true })} />
      </AuthShell>
    );
  }

  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    if (form.busy) return;
    form.setError(null);
    const result = check(passwordRule, password);
    if (!result.ok) {
      form.setError(result.issues[0]?.message ?? 'Choose a stronger password');
      return;
    }
    if (password !== confirmation) {
      form.setError('The two passwords don’t match.');
      return;
    }
    form.setBusy(true);
    try {
      const { error } = await auth().updateUser({ password });
      if (error) form.showFailure(error);
      else setDone(true);
    } catch (failure) {
      form.showFailure(failure);
    } finally {
      form.setBusy(false);
    }
  };

  return (
    <AuthShell title={tr('Choose a new password')} subtitle={tr('At least 12 characters, with a letter and a number.')}>
      {form.banner && <Banner tone="danger" title={form.banner} />}
      <form onSubmit={(e) => void save(e)} noValidate style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        <TextField
          label={tr('New password')}
          secureTextEntry
          autoComplete="new-password"
          value={password}
          onChangeText={setPassword}
        />
        <TextField
          label={tr('Confirm new password')}
          secureTextEntry
          autoComplete="new-password"
          enterKeyHint="go"
          value={confirmation}
          onChangeText={setConfirmation}
        />
        <Button type="submit" label={tr('Save password')} size="lg" loading={form.busy} />
      </form>
      <p style={{ margin: 0, textAlign: 'center', ...textStyle('caption', 'textSubtle') }}>
        {tr('For your security, other devices stay signed in until they next refresh.')}
      </p>
    </AuthShell>
  );
}
