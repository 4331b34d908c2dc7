import { useI18n } from './i18n/I18nProvider';
import { Logo } from './pieces/Logo';
import { Screen } from './ui/Screen';
import { textStyle } from './ui/textStyle';

/** The first screen the bundle shows until the signed-out screens exist. */
export function EntryScreen() {
  const { tr } = useI18n();
  return (
    <Screen edges={['top', 'bottom']} contentStyle={{ alignItems: 'center', textAlign: 'center', paddingTop: 96 }}>
      <Logo size={72} />
      <h1 style={{ margin: 0, ...textStyle('display', 'primary') }}>Velmora</h1>
      <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
        {tr('Every family in the loop. Every student’s privacy protected.')}
      </p>
    </Screen>
  );
}
