import { useId, useState } from 'react';
import { Check, Languages } from '../pieces/icons';
import { useTheme } from '../theme/ThemeProvider';
import { Chip } from '../ui/Choices';
import { Pressable } from '../ui/Pressable';
import { RadioGroup } from '../ui/RadioGroup';
import { textStyle } from '../ui/textStyle';
import { useI18n } from './I18nProvider';
import { LANGUAGES, languageLabel } from './languages';

/** Every language as a chip, each announced in its own language. */
export function LanguageChips({ value, onChange }: { value: string; onChange: (code: string) => void }) {
  const { tr } = useI18n();
  const { colors } = useTheme();
  return (
    <RadioGroup label={tr('Language')} style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
      {LANGUAGES.map((language) => {
        const selected = language.code === value;
        return (
          <Chip
            key={language.code}
            label={language.native}
            lang={language.code}
            selected={selected}
            leading={selected ? <Check size={14} color={colors.primary} aria-hidden="true" /> : undefined}
            accessibilityLabel={
              language.native === language.label ? language.native : `${language.native} (${language.label})`
            }
            onPress={() => onChange(language.code)}
          />
        );
      })}
    </RadioGroup>
  );
}

/** The language picker of the signed-out screens: a small pill that opens the chips below it. */
export function LanguageSwitch() {
  const { lang, tr, setLanguage } = useI18n();
  const theme = useTheme();
  const [open, setOpen] = useState(false);
  const listId = useId();
  const name = languageLabel(lang);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8, alignItems: 'flex-start' }}>
      <Pressable
        aria-label={`${tr('Language')}: ${name}`}
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        onPress={() => setOpen((o) => !o)}
        hitSlop={6}
        background={theme.colors.surface}
        hoverBackground={theme.colors.surfaceMuted}
        style={{
          display: 'inline-flex',
          alignItems: 'center',
          gap: 6,
          minHeight: 32,
          paddingInline: 12,
          borderRadius: 999,
          border: `1px solid ${theme.colors.border}`,
          ...textStyle('caption', 'text'),
          fontWeight: 600,
        }}
      >
        <Languages size={14} color={theme.colors.primary} aria-hidden="true" />
        <span>{name}</span>
      </Pressable>
      {open && (
        <div id={listId}>
          <LanguageChips
            value={lang}
            onChange={(code) => {
              setLanguage(code);
              setOpen(false);
            }}
          />
        </div>
      )}
    </div>
  );
}
