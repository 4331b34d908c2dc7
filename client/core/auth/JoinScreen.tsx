import { useEffect } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { useI18n } from '../i18n/I18nProvider';
import { useAuth } from '../identity/AuthProvider';
import { AuthShell } from '../pieces/AuthShell';
import { Button } from '../ui/Button';
import { LoadingState } from '../ui/Feedback';
import { JoinFlow } from './JoinFlow';
import { savePendingJoinCode } from './pendingJoinCode';

/** Where a join link leads: signed out, it keeps the code for after sign-in; inside, it joins. */
export function JoinScreen() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const { session, loading } = useAuth();
  const [params] = useSearchParams();
  const code = params.get('code') ?? '';

  useEffect(() => {
    if (!loading && !session && code) void savePendingJoinCode(code);
  }, [loading, session, code]);

  if (loading) return <LoadingState />;

  if (!session) {
    return (
      <AuthShell
        title={tr('You’re invited to Velmora')}
        subtitle={tr('Create your account or sign in first. Use the email address your invite was sent to.')}
      >
        <Button
          label={tr('Create an account')}
          size="lg"
          fullWidth
          onPress={() => void navigate('/sign-up?as=staff')}
        />
        <Button
          label={tr('I already have an account')}
          size="lg"
          fullWidth
          variant="secondary"
          onPress={() => void navigate('/sign-in')}
        />
      </AuthShell>
    );
  }

  return (
    <AuthShell
      title={tr('Join with a code')}
      subtitle={tr('Your school, district or a colleague invited you to Velmora.')}
    >
      <JoinFlow initialCode={code} autoSubmit={!!code} />
    </AuthShell>
  );
}
