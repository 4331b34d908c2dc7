import { useQueryClient } from '@tanstack/react-query';
import { APP_URL } from '../../core/connection/settings';
import { Banner, LoadingState } from '../../core/ui/Feedback';
import { LoadError } from '../../core/pieces/LoadError';
import { AuthenticatorSetup } from './AuthenticatorSetup';
import { CodeEntry } from './CodeEntry';
import { useFactorSummary } from './factors';

function hostedClientHost(): string {
  try {
    return new URL(APP_URL).host;
  } catch {
    return APP_URL;
  }
}

/** Sets up an authenticator, or asks for its code when the account already has one. */
export function MfaSetup({ onDone }: { onDone?: () => void }) {
  const queryClient = useQueryClient();
  const summary = useFactorSummary();

  // The assurance level and the user record reload, so the guards let the user in.
  const finish = async () => {
    await queryClient.invalidateQueries();
    onDone?.();
  };

  if (summary.isPending) return <LoadingState label="Checking your account" />;
  if (summary.isError) return <LoadError error={summary.error} onRetry={() => summary.refetch()} />;
  const { totpId, passkeyId } = summary.data;
  if (totpId) {
    return (
      <CodeEntry
        label="Enter the 6-digit code from your authenticator app"
        factorId={totpId}
        onVerified={() => void finish()}
      />
    );
  }
  if (passkeyId) {
    return (
      <Banner
        tone="info"
        title="Use the web app to confirm with your passkey"
        body={`Passkeys work in your browser at ${hostedClientHost()}. Sign in there once, then add an authenticator code under More → Two-step verification to use this app.`}
      />
    );
  }
  return <AuthenticatorSetup onVerified={() => void finish()} />;
}
