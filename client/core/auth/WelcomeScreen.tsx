import { useNavigate } from 'react-router';
import { useI18n } from '../i18n/I18nProvider';
import { APP_NAME } from '../i18n/languages';
import { AuthShell } from '../pieces/AuthShell';
import { GraduationCap, HeartHandshake, School } from '../pieces/icons';
import { Button } from '../ui/Button';
import { cssColor, textStyle } from '../ui/textStyle';
import { ChoiceCard } from './ChoiceCard';

function OrLine() {
  return <span aria-hidden="true" style={{ flex: 1, height: 1, background: cssColor('border') }} />;
}

/** The first signed-out screen: sign in, or pick the path that fits a newcomer. */
export function WelcomeScreen() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const signUpAs = (as: string) => void navigate(`/sign-up?as=${as}`);
  return (
    <AuthShell
      title={tr('Welcome to {app}', { app: APP_NAME })}
      subtitle={tr('Sign in to your account, or get started below.')}
    >
      <Button label={tr('Sign in')} size="lg" fullWidth onPress={() => void navigate('/sign-in')} />
      <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <OrLine />
        <span style={textStyle('small', 'textMuted')}>{tr('New to {app}?', { app: APP_NAME })}</span>
        <OrLine />
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        <ChoiceCard
          icon={GraduationCap}
          iconColor="primary"
          circleColor="primarySoft"
          title={tr('I’m a teacher or school staff')}
          text={tr('Message every family in their language, share classroom photos, and run conferences and sign-ups.')}
          onPress={() => signUpAs('staff')}
        />
        <ChoiceCard
          icon={HeartHandshake}
          iconColor="accent"
          circleColor="accentSoft"
          title={tr('I’m a parent or family member')}
          text={tr('Your child’s teacher will give you a join code.')}
          onPress={() => signUpAs('family')}
        />
        <ChoiceCard
          icon={School}
          iconColor="primary"
          circleColor="surfaceMuted"
          title={tr('I’m setting up a school or district')}
          text={tr('Create an admin account, add your schools and invite your teachers.')}
          onPress={() => signUpAs('district')}
        />
      </div>
    </AuthShell>
  );
}
