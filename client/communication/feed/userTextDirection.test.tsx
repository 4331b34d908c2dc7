import { render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, test } from 'vitest';
import { ThemeProvider } from '../../core/theme/ThemeProvider';
import { ListRow, PageHeader, Text, TextField } from '../../core/ui';
import { ItemHeader } from '../signups/SheetPieces';
import { TranslatedText } from './TranslatedText';

const themed = (ui: ReactNode) => render(<ThemeProvider scheme="light">{ui}</ThemeProvider>);
const direction = (text: string) => screen.getByText(text).getAttribute('dir');

// What people write keeps its own direction on every page: an English post on an Arabic page ends
// with its full stop, an Arabic message on an English page starts at the right.
describe('text people wrote is laid out in its own direction', () => {
  test.each([
    ['an English post', 'Please pick your child up by 1:15.', 'en'],
    ['an Arabic message', 'يرجى إحضار الطفل.', 'ar'],
  ])('%s, shown as written and as a translation', (_case, text, language) => {
    themed(<TranslatedText text={text} sourceLanguage={language} translations={null} readerLanguage="ar" />);
    expect(direction(text)).toBe('auto');
    themed(
      <TranslatedText
        text="Original"
        sourceLanguage="es"
        translations={{ [language]: `${text} (translated)` }}
        readerLanguage={language}
      />,
    );
    expect(direction(`${text} (translated)`)).toBe('auto');
  });

  test('the shared pieces mark the texts their callers say someone wrote, and only those', () => {
    themed(
      <>
        <Text userText>Maya wrote this.</Text>
        <Text>Settings</Text>
        <ListRow title="Lin Chen" subtitle="Last seen today" userText={['title']} />
        <PageHeader eyebrow="مدرسة النور" title="Staff" userText={['eyebrow']} />
        <ItemHeader icon={null} title="Field trip snacks" subtitle="Room 4" details="Nut-free, please." />
        <TextField label="Note" value="ملاحظة" onChangeText={() => undefined} />
        <TextField label="Email" value="a@b.example" dir="ltr" onChangeText={() => undefined} />
      </>,
    );
    for (const written of ['Maya wrote this.', 'Lin Chen', 'مدرسة النور', 'Field trip snacks', 'Nut-free, please.']) {
      expect(direction(written), written).toBe('auto');
    }
    for (const interfaceText of ['Settings', 'Last seen today', 'Staff', 'Room 4']) {
      expect(direction(interfaceText), interfaceText).toBeNull();
    }
    expect(screen.getByLabelText('Note').getAttribute('dir')).toBe('auto');
    expect(screen.getByLabelText('Email').getAttribute('dir')).toBe('ltr');
  });
});
