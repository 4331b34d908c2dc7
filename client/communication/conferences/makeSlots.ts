export interface DayWindow {
  start: Date;
  end: Date;
}

export interface Slot {
  start: Date;
  end: Date;
}

const MINUTE = 60_000;

/**
 * Back-to-back times of `minutes` each, with `gap` minutes between them, that fit in each window,
 * window by window. A slot may end exactly at its window's end; a negative gap counts as none.
 */
export function makeSlots(windows: readonly DayWindow[], minutes: number, gap = 0): Slot[] {
  if (minutes <= 0) return [];
  const length = minutes * MINUTE;
  const step = length + Math.max(0, gap) * MINUTE;
  const slots: Slot[] = [];
  for (const window of windows) {
    const end = window.end.getTime();
    for (let t = window.start.getTime(); t + length <= end; t += step) {
      slots.push({ start: new Date(t), end: new Date(t + length) });
    }
  }
  return slots;
}
