import { useNavigate } from 'react-router';
import { serverState } from '../connection/serverSettings';
import { useI18n } from '../i18n/I18nProvider';
import { Server } from '../pieces/icons';
import { Button } from '../ui/Button';
import { Card, CardHeader } from '../ui/Card';
import { textStyle } from '../ui/textStyle';

/** The desktop app's server on More, with the way to another one unless IT set it. */
export function ServerCard() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const state = serverState();
  if (!state.chosenByShell || !state.server) return null;
  return (
    <Card>
      <CardHeader title={tr('Server')} subtitle={state.server} icon={<Server size={20} />} />
      {state.locked ? (
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          {tr('Your school’s IT chose this server, so it can’t be changed here.')}
        </p>
      ) : (
        <div>
          <Button
            label={tr('Use another server')}
            variant="secondary"
            size="sm"
            onPress={() => void navigate('/server')}
          />
        </div>
      )}
    </Card>
  );
}
