import { useCallback, useEffect, useRef, useState } from 'react';
import type { SectionFields } from './draftMutations';

export type SaveStatus = 'saved' | 'saving' | 'failed';
type TextField = 'content' | 'notes';
interface Texts {
  content: string;
  notes: string;
}

export const AUTOSAVE_DELAY_MS = 800;

/**
 * Saving a section card while the user types. Each change shows at once and (re)starts one timer;
 * when it fires, every field changed since the last save goes out in one update with its latest
 * value. One save runs at a time: changes made meanwhile follow it. A failed save keeps its
 * fields waiting for the next one. Stored text that arrives later replaces only fields with
 * nothing unsaved, so another window's edits never undo typing here. A change still waiting when
 * the card goes away is sent at once, unless `discarded()` says the section or its draft is gone.
 */
export function useSectionAutosave(
  stored: Texts,
  save: (fields: SectionFields) => Promise<void>,
  discarded: () => boolean,
) {
  const [values, setValues] = useState<Texts>({ content: stored.content, notes: stored.notes });
  const [status, setStatus] = useState<SaveStatus>('saved');
  const latest = useRef(values);
  const waiting = useRef(new Set<TextField>());
  const assisted = useRef(false);
  const sending = useRef(new Set<TextField>());
  const running = useRef<Promise<void> | null>(null);
  const again = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);
  const saveRef = useRef(save);
  const discardedRef = useRef(discarded);
  saveRef.current = save;
  discardedRef.current = discarded;

  const takeWaiting = (): SectionFields | null => {
    if (waiting.current.size === 0 && !assisted.current) return null;
    const fields: SectionFields = {};
    for (const field of waiting.current) fields[field] = latest.current[field];
    if (assisted.current) fields.ai_generated = true;
    sending.current = new Set(waiting.current);
    waiting.current = new Set();
    assisted.current = false;
    return fields;
  };

  const flush = useCallback(() => {
    if (running.current) {
      again.current = true;
      return;
    }
    const fields = takeWaiting();
    if (!fields) return;
    if (mounted.current) setStatus('saving');
    running.current = saveRef.current(fields).then(
      () => {
        running.current = null;
        sending.current = new Set();
        if (!mounted.current) return;
        setStatus('saved');
        if (again.current) {
          again.current = false;
          flush();
        }
      },
      () => {
        running.current = null;
        for (const field of sending.current) waiting.current.add(field);
        if (fields.ai_generated) assisted.current = true;
        sending.current = new Set();
        again.current = false;
        if (mounted.current) setStatus('failed');
      },
    );
  }, []);

  const schedule = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      flush();
    }, AUTOSAVE_DELAY_MS);
  }, [flush]);

  const change = useCallback(
    (field: TextField, text: string) => {
      latest.current = { ...latest.current, [field]: text };
      setValues(latest.current);
      waiting.current.add(field);
      schedule();
    },
    [schedule],
  );

  /** An accepted suggestion: saved at once with the assisted flag and everything still waiting. */
  const accept = useCallback(
    (text: string) => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      latest.current = { ...latest.current, content: text };
      setValues(latest.current);
      waiting.current.add('content');
      assisted.current = true;
      flush();
    },
    [flush],
  );

  // Stored text replaces only what has nothing unsaved here.
  useEffect(() => {
    let next = latest.current;
    for (const field of ['content', 'notes'] as const) {
      if (waiting.current.has(field) || sending.current.has(field)) continue;
      if (next[field] !== stored[field]) next = { ...next, [field]: stored[field] };
    }
    if (next !== latest.current) {
      latest.current = next;
      setValues(next);
    }
  }, [stored.content, stored.notes]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current) clearTimeout(timer.current);
      if (discardedRef.current()) return;
      const before = running.current ?? Promise.resolve();
      void before.then(() => {
        const fields = takeWaiting();
        if (fields) return saveRef.current(fields).catch(() => {});
      });
    };
  }, []);

  return { values, status, change, accept };
}
