import { useState } from 'react';
import { useI18n } from '../../core/i18n';
import { Languages } from '../../core/pieces';
import { Pressable, Text } from '../../core/ui';
import type { ColorName } from '../../core/theme/palettes';
import type { TypographyName } from '../../core/theme/tokens';
import { useTheme } from '../../core/theme/ThemeProvider';
import type { Translations } from './types';

export interface TranslatedTextProps {
  text: string;
  sourceLanguage: string;
  translations: Translations | null | undefined;
  readerLanguage: string;
  color?: ColorName;
  variant?: TypographyName;
  linkColor?: ColorName;
}

/** A text in the reader's language when a translation is known, with a switch to the original. */
export function TranslatedText({
  text,
  sourceLanguage,
  translations,
  readerLanguage,
  color = 'text',
  variant = 'body',
  linkColor = 'primary',
}: TranslatedTextProps) {
  const { tr, languageName } = useI18n();
  const { colors } = useTheme();
  const [original, setOriginal] = useState(false);
  const translated = sourceLanguage !== readerLanguage ? translations?.[readerLanguage] : undefined;
  if (translated === undefined) {
    return (
      <Text variant={variant} color={color} lang={sourceLanguage} userText style={{ whiteSpace: 'pre-wrap' }}>
        {text}
      </Text>
    );
  }
  const language = languageName(sourceLanguage);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
      <Text
        variant={variant}
        color={color}
        lang={original ? sourceLanguage : readerLanguage}
        userText
        style={{ whiteSpace: 'pre-wrap' }}
      >
        {original ? text : translated}
      </Text>
      <Pressable
        onPress={() => setOriginal(!original)}
        // The visible words lead the accessible name (so speech input finds the control by
        // what it shows), followed by what pressing it does.
        aria-label={
          original
            ? tr('Show translation')
            : `${tr('Translated from {language} · Show original', { language })}. ${tr('Show the original {language} text', { language })}`
        }
        style={{ display: 'inline-flex', alignItems: 'center', gap: 6, alignSelf: 'flex-start' }}
      >
        <Languages size={14} color={colors[linkColor]} aria-hidden />
        <span style={{ color: colors[linkColor], fontSize: 13, fontWeight: 600 }}>
          {original ? tr('Show translation') : tr('Translated from {language} · Show original', { language })}
        </span>
      </Pressable>
    </div>
  );
}
