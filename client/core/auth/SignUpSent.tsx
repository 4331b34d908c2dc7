import { useNavigate } from 'react-router';
import { useI18n } from '../i18n/I18nProvider';
import { AuthShell } from '../pieces/AuthShell';
import { Button } from '../ui/Button';
import { textStyle } from '../ui/textStyle';
import { EmailCodeForm } from './EmailCodeForm';

/** Shown after sign-up when the address must be confirmed before the first sign-in. */
export function SignUpSent({ email }: { email: string }) {
  const { tr } = useI18n();
  const navigate = useNavigate();
  return (
    <AuthShell title={tr('Check your email')} subtitle={tr('We sent a confirmation link to {email}.', { email })}>
      <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
        {tr('Open the link on this device to finish setting up your account.')}
      </p>
      <EmailCodeForm email={email} type="signup" />
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
        {tr(
          'No email after a few minutes? Check your spam folder. If you’ve already created an account with this email, sign in instead, or use “Forgot password” on the sign-in page.',
        )}
      </p>
      <Button
        label={tr('Back to sign in')}
        variant="secondary"
        onPress={() => void navigate('/sign-in', { replace: true })}
      />
    </AuthShell>
  );
}
