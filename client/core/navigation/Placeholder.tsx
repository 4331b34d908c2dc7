import { useI18n } from '../i18n/I18nProvider';
import { PageHeader } from '../ui/Headers';
import { Screen } from '../ui/Screen';

/** Stands in for a screen that is not built yet, so its address already resolves. */
export function Placeholder({ title }: { title: string }) {
  const { tr } = useI18n();
  return (
    <Screen>
      <PageHeader title={tr(title)} />
    </Screen>
  );
}
