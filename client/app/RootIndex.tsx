import { lazy } from 'react';
import { TwoStepReminder } from '../students';
import { useI18n } from '../core/i18n/I18nProvider';
import { useAuth } from '../core/identity/AuthProvider';
import { can, isAdmin } from '../core/identity/roles';
import { useMe } from '../core/identity/useMe';
import { PageHeader } from '../core/ui/Headers';
import { Screen } from '../core/ui/Screen';

const WelcomeScreen = lazy(async () => ({ default: (await import('../core/auth/WelcomeScreen')).WelcomeScreen }));
const HomeScreen = lazy(async () => ({
  default: (await (await import('../communication')).loadHomeScreen()).HomeScreen,
}));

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

/**
 * "/" is the welcome screen while signed out; inside, the class updates, except for
 * administrators without access to students, who keep the administration home.
 */
export function RootIndex() {
  const { session } = useAuth();
  const role = useMe().data?.role ?? null;
  if (!session) return <WelcomeScreen />;
  return isAdmin(role) && !can(role, 'students.view') ? <HomeTab /> : <HomeScreen />;
}
