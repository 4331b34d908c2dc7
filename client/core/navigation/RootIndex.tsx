import { lazy } from 'react';
import { useAuth } from '../identity/AuthProvider';
import { Placeholder } from './Placeholder';

const WelcomeScreen = lazy(async () => ({ default: (await import('../auth/WelcomeScreen')).WelcomeScreen }));

/** "/" is the welcome screen while signed out and the home tab once inside. */
export function RootIndex() {
  const { session } = useAuth();
  return session ? <Placeholder title="Home" /> : <WelcomeScreen />;
}
