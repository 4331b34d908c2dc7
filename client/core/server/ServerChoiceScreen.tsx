import { useQueryClient } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';
import { serverState } from '../connection/serverSettings';
import { useI18n } from '../i18n/I18nProvider';
import { AuthShell } from '../pieces/AuthShell';
import { Button } from '../ui/Button';
import { Banner } from '../ui/Feedback';
import { TextField } from '../ui/TextField';
import { textStyle } from '../ui/textStyle';
import { serverProblemText, SERVER_PROBLEM_TEXTS } from './serverProblems';
import { switchServer } from './switchServer';

/**
 * Asks the desktop app's person for their school's Velmora address: on the first screen when the
 * app has none (or cannot read the one it has), and from More to move to another server. On
 * success the shell starts the page again on the new server, so nothing follows here.
 */
export function ServerChoiceScreen({ onBack }: { onBack?: () => void }) {
  const { tr } = useI18n();
  const queryClient = useQueryClient();
  const state = serverState();
  const [address, setAddress] = useState(state.discovery ? '' : (state.server ?? ''));
  const [problem, setProblem] = useState<string | null>(
    !state.discovery && state.problem ? SERVER_PROBLEM_TEXTS[state.problem] : null,
  );
  const [busy, setBusy] = useState(false);

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (busy) return;
    if (!address.trim()) {
      setProblem(SERVER_PROBLEM_TEXTS.invalid_address);
      return;
    }
    setProblem(null);
    setBusy(true);
    try {
      await switchServer(address.trim(), queryClient);
    } catch (refusal) {
      setProblem(serverProblemText(refusal));
      setBusy(false);
    }
  };

  if (state.locked) {
    return (
      <AuthShell title={tr('Server')} subtitle={state.server ?? undefined}>
        <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
          {tr('Your school’s IT chose this server, so it can’t be changed here.')}
        </p>
        {onBack && <Button label={tr('Back')} variant="ghost" onPress={onBack} />}
      </AuthShell>
    );
  }

  return (
    <AuthShell
      title={tr('Your school’s Velmora address')}
      subtitle={tr('Your school or district gives you this address. It’s where your classes and messages are kept.')}
    >
      {state.discovery && state.server && (
        <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
          {tr('Now connected to {server}.', { server: state.server })}
        </p>
      )}
      <form onSubmit={(e) => void submit(e)} noValidate style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        <TextField
          label={tr('Velmora address')}
          inputMode="url"
          autoComplete="url"
          autoCapitalize="none"
          spellCheck={false}
          enterKeyHint="go"
          placeholder="velmora.yourdistrict.org"
          value={address}
          onChangeText={setAddress}
          error={problem ? tr(problem) : null}
        />
        <Button type="submit" label={tr('Connect')} size="lg" fullWidth loading={busy} />
      </form>
      {state.discovery && (
        <Banner tone="info" title={tr('Connecting to another server signs you out on this computer.')} />
      )}
      {onBack && <Button label={tr('Back')} variant="ghost" onPress={onBack} />}
    </AuthShell>
  );
}
