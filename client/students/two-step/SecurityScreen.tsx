import { useLocation, useNavigate } from 'react-router';
import { ModalHeader } from '../../core/pieces/Navigation';
import { Screen } from '../../core/ui/Screen';
import { MfaSetup } from './MfaSetup';

/** "/security": turning on two-step sign-in from the reminder or from More. */
export function SecurityScreen() {
  const navigate = useNavigate();
  const location = useLocation();
  // The router gives the first entry of a session the key "default": nothing lies behind it.
  const leave = () => (location.key !== 'default' ? void navigate(-1) : void navigate('/', { replace: true }));
  return (
    <Screen panel edges={['top', 'bottom']}>
      <ModalHeader
        title="Turn on two-step verification"
        subtitle="You add students’ names and message their families, so a stolen password shouldn’t be enough to get in. After this, signing in asks for a 6-digit code from your phone as well as your password."
        onClose={leave}
      />
      <MfaSetup onDone={leave} />
    </Screen>
  );
}
