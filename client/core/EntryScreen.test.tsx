import { render, screen } from '@testing-library/react';
import { expect, test } from 'vitest';
import { EntryScreen } from './EntryScreen';

test('the entry screen names the product', () => {
  render(<EntryScreen />);
  expect(screen.getByRole('heading', { name: 'Velmora' })).toBeTruthy();
});
