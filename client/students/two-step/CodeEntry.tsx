import { useState, type FormEvent } from 'react';
import { friendlyError } from '../../core/connection/friendlyError';
import { Button } from '../../core/ui/Button';
import { Banner } from '../../core/ui/Feedback';
import { TextField } from '../../core/ui/TextField';
import styles from './CodeEntry.module.css';
import { verifyCode } from './factors';
import { isWrongCode, keepCodeDigits, WRONG_CODE } from './twoStepRules';

/** A six-digit code field with its "Verify" button; the typed code stays after a failure. */
export function CodeEntry({
  label,
  factorId,
  onVerified,
}: {
  label: string;
  factorId: string;
  onVerified: () => void;
}) {
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const complete = code.length === 6;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!complete || busy) return;
    setBusy(true);
    setError(null);
    try {
      await verifyCode(factorId, code);
      onVerified();
    } catch (failure) {
      setError(isWrongCode(failure) ? WRONG_CODE : friendlyError(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={(e) => void submit(e)} noValidate style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      {error && <Banner tone="danger" title={error} />}
      <div className={styles.code}>
        <TextField
          label={label}
          inputMode="numeric"
          autoComplete="one-time-code"
          value={code}
          onChangeText={(text) => setCode(keepCodeDigits(text))}
        />
      </div>
      <Button type="submit" label="Verify" size="lg" loading={busy} disabled={!complete} />
    </form>
  );
}
