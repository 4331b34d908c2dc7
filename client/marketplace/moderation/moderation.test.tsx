import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { ThemeProvider } from '../../core/theme/ThemeProvider';
import { StarInput } from '../reviews/StarInput';
import { reasonLabel, reportTexts, targetName } from './moderationRules';

describe('report names', () => {
  it('names target types and reasons, unknown ones plainly', () => {
    expect(['listing', 'community_post', 'community_comment', 'review', 'photo'].map(targetName)).toEqual([
      'Listing',
      'Community post',
      'Community reply',
      'Review',
      'Content',
    ]);
    expect([reasonLabel('copyright'), reasonLabel('rude')]).toEqual(['Copied work', 'rude']);
  });

  it('an unknown word reads as "post"', () => {
    expect(reportTexts('resource').button).toBe('Report this resource');
    expect(reportTexts('thing')).toEqual(reportTexts('post'));
  });
});

function Rating() {
  const [value, setValue] = useState(0);
  return (
    <ThemeProvider scheme="light">
      <StarInput value={value} onChange={setValue} />
    </ThemeProvider>
  );
}

describe('StarInput', () => {
  it('is one Tab stop; a press and the arrow keys choose, wrapping at the ends', () => {
    render(<Rating />);
    const stars = screen.getAllByRole('radio');
    expect(stars.map((s) => s.tabIndex)).toEqual([0, -1, -1, -1, -1]);
    expect(screen.getByRole('radiogroup', { name: 'Rating' })).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: '3 stars' }));
    expect(screen.getByRole('radio', { checked: true }).getAttribute('aria-label')).toBe('3 stars');
    fireEvent.keyDown(screen.getByRole('radio', { name: '3 stars' }), { key: 'ArrowRight' });
    fireEvent.keyDown(screen.getByRole('radio', { name: '4 stars' }), { key: 'ArrowRight' });
    fireEvent.keyDown(screen.getByRole('radio', { name: '5 stars' }), { key: 'ArrowRight' });
    expect(screen.getByRole('radio', { checked: true }).getAttribute('aria-label')).toBe('1 star');
    expect(document.activeElement?.getAttribute('aria-label')).toBe('1 star');
    expect(screen.getAllByRole('radio').map((s) => s.tabIndex)).toEqual([0, -1, -1, -1, -1]);
  });
});
