import { useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { authRedirect } from '../connection/authRedirect';
import { auth } from '../connection/session';
import { useI18n } from '../i18n/I18nProvider';
import { AuthShell } from '../pieces/AuthShell';
import { check, lastMessagePerField } from '../schemas/issues';
import { signInSchema } from '../schemas/accountSchemas';
import { Button } from '../ui/Button';
import { Banner } from '../ui/Feedback';
import { TextField } from '../ui/TextField';
import { textStyle } from '../ui/textStyle';
import { EmailField } from './EmailField';
import { useFormFeedback } from './useFieldForm';

const ASK_FOR_EMAIL = 'Enter your email first, then tap “Forgot password”.';
const RESET_SENT = 'If that email has an account, a reset link is on its way.';

export function SignInScreen() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const form = useFormFeedback();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [notice, setNotice] = useState<string | null>(null);
  // The address a reset e-mail went to, whose code may be typed here instead of following the link.
  const [resetFor, setResetFor] = useState<string | null>(null);
  const fieldsRef = useRef<HTMLDivElement>(null);

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (form.busy) return;
    form.setError(null);
    setNotice(null);
    const trimmed = email.trim();
    const result = check(signInSchema, { email: trimmed, password });
    if (!result.ok) {
      form.setFieldErrors(lastMessagePerField(result.issues));
      return;
    }
    form.setFieldErrors({});
    form.setBusy(true);
    try {
      // On success the session change lets the guards move on; nothing else happens here.
      const { error } = await auth().signInWithPassword({ email: trimmed, password });
      if (error) form.showFailure(error);
    } catch (failure) {
      form.showFailure(failure);
    } finally {
      form.setBusy(false);
    }
  };

  const forgotPassword = async () => {
    form.setError(null);
    const trimmed = email.trim();
    if (!trimmed) {
      form.setFieldErrors({ email: ASK_FOR_EMAIL });
      return;
    }
    // No format check: any text gets the same answer, so the form never reveals who has an account.
    try {
      const { error } = await auth().resetPasswordForEmail(trimmed, {
        redirectTo: authRedirect('/reset-password'),
      });
      if (error) form.showFailure(error);
      else {
        setNotice(RESET_SENT);
        setResetFor(trimmed);
      }
    } catch (failure) {
      form.showFailure(failure);
    }
  };

  return (
    <AuthShell title={tr('Sign in')} subtitle={tr('Good to see you again.')}>
      {form.banner && <Banner tone="danger" title={form.banner} />}
      {notice && <Banner tone="success" title={tr(notice)} />}
      {resetFor && (
        // The code is typed on the reset screen: signed in by it there, the person stays to
        // choose the new password instead of being taken on as from this screen.
        <Button
          label={tr('Enter a code')}
          variant="secondary"
          onPress={() => void navigate('/reset-password', { state: { email: resetFor } })}
        />
      )}
      <form onSubmit={(e) => void submit(e)} noValidate style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        <div ref={fieldsRef} style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
          <EmailField
            enterKeyHint="next"
            value={email}
            onChangeText={setEmail}
            error={form.fieldError('email')}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              fieldsRef.current?.querySelector<HTMLInputElement>('input[autocomplete="current-password"]')?.focus();
            }}
          />
          <TextField
            label={tr('Password')}
            secureTextEntry
            autoComplete="current-password"
            enterKeyHint="go"
            value={password}
            onChangeText={setPassword}
            error={form.fieldError('password')}
          />
        </div>
        <Button type="submit" label={tr('Sign in')} size="lg" fullWidth loading={form.busy} />
      </form>
      <div style={{ display: 'flex', flexWrap: 'wrap', justifyContent: 'space-between', alignItems: 'center', gap: 8 }}>
        <Button label={tr('Forgot password?')} variant="ghost" size="sm" onPress={() => void forgotPassword()} />
        <div style={{ display: 'flex', alignItems: 'center', gap: 4 }}>
          <span style={textStyle('small', 'textMuted')}>{tr('New here?')}</span>
          <Button
            label={tr('Create an account')}
            variant="ghost"
            size="sm"
            onPress={() => void navigate('/', { replace: true })}
          />
        </div>
      </div>
    </AuthShell>
  );
}
