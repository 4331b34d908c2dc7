import { friendlyError } from '../connection/friendlyError';
import { useI18n } from '../i18n/I18nProvider';
import { Button } from '../ui/Button';
import { Banner } from '../ui/Feedback';

/**
 * A read that failed: what went wrong, and a button that asks again. Every screen's error state
 * uses it, so none leaves the user waiting for something that will not come by itself.
 */
export function LoadError({ error, title, onRetry }: { error: unknown; title?: string; onRetry: () => unknown }) {
  const { tr } = useI18n();
  return (
    <Banner
      tone="danger"
      title={title ?? tr(friendlyError(error))}
      body={title ? tr(friendlyError(error)) : undefined}
      action={<Button label={tr('Try again')} variant="secondary" size="sm" onPress={() => void onRetry()} />}
    />
  );
}
