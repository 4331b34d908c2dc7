import { useState } from 'react';
import { friendlyError } from '../connection/friendlyError';
import { useI18n } from '../i18n/I18nProvider';

/**
 * The state every account form shares: one message per field, a danger banner and progress.
 * Messages are stored in English and translated where they are shown.
 */
export function useFormFeedback() {
  const { tr } = useI18n();
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  return {
    fieldError: (field: string) => (fieldErrors[field] ? tr(fieldErrors[field]) : null),
    setFieldErrors,
    banner: error ? tr(error) : null,
    setError,
    showFailure: (failure: unknown) => setError(friendlyError(failure)),
    busy,
    setBusy,
  };
}
