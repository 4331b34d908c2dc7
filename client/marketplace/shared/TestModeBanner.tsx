import { useI18n } from '../../core/i18n';
import { Banner } from '../../core/ui';
import { usePaymentsMode } from '../data/paymentsMode';

/** On every marketplace screen of a server whose checkout is a local test: nobody pays anybody. */
export function TestModeBanner() {
  const { tr } = useI18n();
  if (usePaymentsMode().data !== 'test') return null;
  return (
    <Banner
      tone="sensitive"
      title={tr('Test mode: no money moves')}
      body={tr('Checkout and payouts on this server are a test. Nobody is charged and no seller is paid.')}
    />
  );
}
