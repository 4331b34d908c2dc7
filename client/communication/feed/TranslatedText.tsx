import { useState } from 'react';
import { useI18n } from '../../core/i18n';
import { Languages } from '../../core/pieces';
import { Pressable } from '../../core/ui';
import { cssColor, textStyle } from '../../core/ui/textStyle';
import type { ColorName } from '../../core/theme/palettes';
import type { TypographyName } from '../../core/theme/tokens';

export interface TranslatedTextProps {
  text: string;
  sourceLanguage: string | null | undefined;
  translations: Record<string, string> | null | undefined;
  readerLanguage: string;
  color?: ColorName;
  variant?: TypographyName;
  linkColor?: ColorName;
}

/**
 * A text in the reader's language when a translation into it is known, with a line to switch
 * between the translation and the original; otherwise the text as it is.
 */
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
  const [showOriginal, setShowOriginal] = useState(false);
  const translated = sourceLanguage !== readerLanguage ? translations?.[readerLanguage] : undefined;
  const paragraph = (shown: string, lang?: string | null) => (
    <p lang={lang ?? undefined} style={{ margin: 0, whiteSpace: 'pre-wrap', overflowWrap: 'anywhere', ...textStyle(variant, color) }}>
      {shown}
    </p>
  );
  if (!translated) return paragraph(text, sourceLanguage);
  const language = languageName(sourceLanguage ?? '');
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
      {showOriginal ? paragraph(text, sourceLanguage) : paragraph(translated, readerLanguage)}
      <Pressable
        onPress={() => setShowOriginal((v) => !v)}
        aria-label={showOriginal ? tr('Show translation') : tr('Show the original {language} text', { language })}
        style={{ display: 'flex', alignItems: 'center', gap: 6, minHeight: 44, alignSelf: 'flex-start' }}
      >
        <Languages size={14} color={cssColor(linkColor)} aria-hidden="true" />
        <span style={textStyle('caption', linkColor)}>
          {showOriginal ? tr('Show translation') : tr('Translated from {language} · Show original', { language })}
        </span>
      </Pressable>
    </div>
  );
}
