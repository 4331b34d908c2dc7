export const MESSAGE_RETENTION = [
  { value: '365', label: '1 year' },
  { value: '1095', label: '3 years' },
  { value: '1825', label: '5 years' },
  { value: '2555', label: '7 years' },
] as const;
export const DRAFT_RETENTION = [
  { value: '30', label: '30 days' },
  { value: '60', label: '60 days' },
  { value: '90', label: '90 days' },
] as const;

/** The choice a stored value shows: itself when offered, else the default. */
export function shownChoice(stored: number, choices: readonly { value: string }[], fallback: string): string {
  return choices.some((c) => c.value === String(stored)) ? String(stored) : fallback;
}

/** "Delete my account" is enabled only by exactly DELETE, blanks around it aside. */
export function confirmsDeletion(typed: string): boolean {
  return typed.trim() === 'DELETE';
}

export function exportFileName(now: Date): string {
  return `velmora-data-${now.toISOString().slice(0, 10)}.json`;
}
