import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { Button } from '../../core/ui/Button';
import { LoadingState } from '../../core/ui/Feedback';
import { LoadError } from '../../core/pieces/LoadError';
import { textStyle } from '../../core/ui/textStyle';
import { AuthenticatorSetup } from './AuthenticatorSetup';
import { factorSummaryKey, useVerifiedFactors, verifiedFactorsKey } from './factors';
import { methodsSentence } from './twoStepRules';

/** The account's sign-in methods, with a way to add an authenticator when there is none. */
export function TwoStepMethods() {
  const queryClient = useQueryClient();
  const factors = useVerifiedFactors();
  const [adding, setAdding] = useState(false);

  if (adding) {
    return (
      <AuthenticatorSetup
        onUsePasskey={() => setAdding(false)}
        onVerified={() => {
          void queryClient.invalidateQueries({ queryKey: verifiedFactorsKey });
          void queryClient.invalidateQueries({ queryKey: factorSummaryKey });
          setAdding(false);
        }}
      />
    );
  }
  if (factors.isPending) return <LoadingState />;
  if (factors.isError) return <LoadError error={factors.error} onRetry={() => factors.refetch()} />;
  const hasAuthenticator = factors.data.some((f) => f.factor_type === 'totp');
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{methodsSentence(factors.data)}</p>
      {!hasAuthenticator && (
        <div style={{ alignSelf: 'flex-start' }}>
          <Button label="Add an authenticator app" variant="secondary" size="sm" onPress={() => setAdding(true)} />
        </div>
      )}
    </div>
  );
}
