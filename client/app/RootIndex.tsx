import { lazy } from 'react';
import { TwoStepReminder } from '../students';
import { useI18n } from '../core/i18n/I18nProvider';
import { useAuth } from '../core/identity/AuthProvider';
import { PageHeader } from '../core/ui/Headers';
import { Screen } from '../core/ui/Screen';

const WelcomeScreen = lazy(async () => ({ default: (await import('../core/auth/WelcomeScreen')).WelcomeScreen }));

/** The home tab until the feed arrives: its title and the two-step reminder that belongs on it. */
function HomeTab() {
  const { tr } = useI18n();
  return (
    <Screen>
      <PageHeader title={tr('Home')} />
      <TwoStepReminder />
    </Screen>
  );
}

/** "/" is the welcome screen while signed out and the home tab once inside. */
export function RootIndex() {
  const { session } = useAuth();
  return session ? <HomeTab /> : <WelcomeScreen />;
}
