import { lazy } from 'react';
import { useAuth } from '../core/identity/AuthProvider';
import { can, isAdmin } from '../core/identity/roles';
import { useMe } from '../core/identity/useMe';

const WelcomeScreen = lazy(async () => ({ default: (await import('../core/auth/WelcomeScreen')).WelcomeScreen }));
const AdminHome = lazy(async () => ({
  default: (await (await import('../students')).loadAdminHome()).AdminHome,
}));
const HomeScreen = lazy(async () => ({
  default: (await (await import('../communication')).loadHomeScreen()).HomeScreen,
}));

/**
 * "/" is the welcome screen while signed out; inside, the class updates, except for
 * administrators without access to students, who keep the administration home.
 */
export function RootIndex() {
  const { session } = useAuth();
  const role = useMe().data?.role ?? null;
  if (!session) return <WelcomeScreen />;
  return isAdmin(role) && !can(role, 'students.view') ? <AdminHome /> : <HomeScreen />;
}
