import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { checkGoal } from './checkGoal';
import { assistButton, draftDocument, draftRowSubtitle, draftWho } from './iepRules';
import { AUTOSAVE_DELAY_MS, useSectionAutosave } from './useSectionAutosave';

describe('checkGoal', () => {
  it.each([
    [
      'By May 2027, given a visual schedule, the student will read 40 words correct per minute as measured by weekly probes',
      [],
    ],
    [
      'By May 2027, given a visual schedule, the student will read fluently as measured by weekly probes',
      ['criterion'],
    ],
    ['By May 2027, given a visual schedule, the student will', ['behavior', 'criterion', 'measurement']],
    ['Within 36 weeks the student will write 3 sentences in 4 of 5 trials', ['condition', 'measurement']],
    ['At the ANNUAL REVIEW, WITH ACCESS TO a calculator, the student WILL SOLVE 8 out of 10 problems (rubric)', []],
    ['the student reads', ['timeframe', 'condition', 'behavior', 'criterion', 'measurement']],
  ])('%s', (text, missing) => {
    // Twice, so no pattern keeps state between calls.
    expect(checkGoal(text)).toEqual({ score: 5 - missing.length, missing });
    expect(checkGoal(text)).toEqual({ score: 5 - missing.length, missing });
  });
});

const maya = { first_name: 'Mariana', last_name: 'Ruiz', preferred_name: 'Maya' };

describe('draft texts', () => {
  it.each([
    [{ students: maya, pseudonym: null }, 'Maya Ruiz', 'Maya R.'],
    [{ students: { ...maya, preferred_name: null }, pseudonym: null }, 'Mariana Ruiz', 'Mariana R.'],
    [{ students: null, pseudonym: 'Student A' }, 'Student A', 'Student A'],
    [{ students: null, pseudonym: null }, 'Student', 'Student'],
  ])('names %j', (draft, who, rowWho) => {
    expect(draftWho(draft)).toBe(who);
    const subtitle = draftRowSubtitle({ ...draft, kind: 'progress_report', updated_at: new Date().toISOString() });
    expect(subtitle.startsWith(`${rowWho} · Progress report · edited `)).toBe(true);
  });

  it('copies the title, who, and each written section under its label', () => {
    const document = draftDocument('Annual IEP 2026-2027', 'Maya Ruiz', [
      { section_type: 'plaafp', content: '  Reads well.\n' },
      { section_type: 'annual_goal', content: '  \n ' },
      { section_type: 'services', content: '30 minutes weekly' },
    ]);
    expect(document).toBe(
      'Annual IEP 2026-2027\nMaya Ruiz\n\nPRESENT LEVELS (PLAAFP)\nReads well.\n\nSERVICES & MINUTES\n30 minutes weekly\n',
    );
  });

  it.each([
    ['parent_summary', '', '', 'parent_summary', 'Write family summary', true],
    ['parent_summary', '', 'notes', 'parent_summary', 'Write family summary', false],
    ['progress_report', ' ', '', 'progress_narrative', 'Write narrative from my notes', true],
    ['progress_report', 'text', '', 'progress_narrative', 'Write narrative from my notes', false],
    ['plaafp', '  ', '', 'draft', 'Draft with AI', false],
    ['annual_goal', 'By May', '', 'improve', 'Improve with AI', false],
  ] as const)('assistant button for %s with %j / %j', (type, content, notes, task, label, disabled) => {
    expect(assistButton(type, content, notes)).toEqual({ task, label, disabled });
  });
});

describe('autosave', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  function setup(save = vi.fn(() => Promise.resolve()), discarded = () => false) {
    const hook = renderHook(({ stored }) => useSectionAutosave(stored, save, discarded), {
      initialProps: { stored: { content: 'old', notes: '' } },
    });
    return { hook, save };
  }

  it('sends every field changed within the delay in one update, with the latest values', async () => {
    const { hook, save } = setup();
    act(() => hook.result.current.change('content', 'new'));
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 100));
    act(() => hook.result.current.change('notes', 'n1'));
    act(() => hook.result.current.change('notes', 'n2'));
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1));
    expect(save).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(save.mock.calls).toEqual([[{ content: 'new', notes: 'n2' }]]);
    expect(hook.result.current.status).toBe('saved');
  });

  it('runs one save at a time and sends later typing after it; a failure keeps the fields for the next save', async () => {
    let finish: (ok: boolean) => void = () => {};
    const save = vi.fn(
      () => new Promise<void>((resolve, reject) => (finish = (ok) => (ok ? resolve() : reject(new Error('offline'))))),
    );
    const { hook } = setup(save);
    act(() => hook.result.current.change('content', 'a'));
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS));
    expect(hook.result.current.status).toBe('saving');
    act(() => hook.result.current.change('notes', 'b'));
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS));
    expect(save).toHaveBeenCalledTimes(1);
    await act(() => {
      finish(false);
      return Promise.resolve();
    });
    expect(hook.result.current.status).toBe('failed');
    expect(hook.result.current.values).toEqual({ content: 'a', notes: 'b' });
    act(() => hook.result.current.change('notes', 'bc'));
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS));
    expect(save.mock.calls[1]).toEqual([{ content: 'a', notes: 'bc' }]);
    await act(() => {
      finish(true);
      return Promise.resolve();
    });
    expect(hook.result.current.status).toBe('saved');
  });

  it('accepting a suggestion saves at once with the flag and what was waiting', async () => {
    const { hook, save } = setup();
    act(() => hook.result.current.change('notes', 'probes 38, 41'));
    await act(() => {
      hook.result.current.accept('Suggested text');
      return Promise.resolve();
    });
    expect(save.mock.calls).toEqual([[{ notes: 'probes 38, 41', content: 'Suggested text', ai_generated: true }]]);
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS * 2));
    expect(save).toHaveBeenCalledTimes(1);
  });

  it('stored text replaces only untouched fields', () => {
    const { hook } = setup();
    act(() => hook.result.current.change('notes', 'typing'));
    hook.rerender({ stored: { content: 'from another window', notes: 'stale' } });
    expect(hook.result.current.values).toEqual({ content: 'from another window', notes: 'typing' });
  });

  it.each([
    [false, [[{ content: 'last words' }]]],
    [true, []],
  ])('a waiting change is sent when the card goes away unless it was deleted (%s)', async (deleted, calls) => {
    const { hook, save } = setup(undefined, () => deleted);
    act(() => hook.result.current.change('content', 'last words'));
    hook.unmount();
    await act(() => vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS));
    expect(save.mock.calls).toEqual(calls);
  });
});
