import { useNavigate } from 'react-router';
import { ServerChoiceScreen } from './ServerChoiceScreen';

/** "Use another server", reached from More (and from the sign-in screens of the desktop app). */
export function ServerRoute() {
  const navigate = useNavigate();
  return <ServerChoiceScreen onBack={() => void navigate(-1)} />;
}
