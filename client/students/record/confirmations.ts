/** The one destructive or access-changing action waiting for the user's confirmation. */
export type PendingAction =
  | { kind: 'restrict'; userId: string; name: string; restricted: boolean }
  | { kind: 'remove-guardian'; userId: string; name: string }
  | { kind: 'remove-class'; classId: string; className: string }
  | { kind: 'archive' };

export interface ConfirmationText {
  title: string;
  body: string;
  confirmLabel: string;
  tone: 'danger' | 'primary';
}

/** The dialog texts; `first` is the student's display name and `full` adds the last name. */
export function confirmationText(action: PendingAction, first: string, full: string): ConfirmationText {
  switch (action.kind) {
    case 'restrict':
      return action.restricted
        ? {
            title: 'Restrict access',
            body: `Restrict ${action.name}? They will immediately lose access to everything about ${first}: messages, photos and updates. Use this when a court order or custody arrangement requires it, and keep a copy of the documentation per district policy.`,
            confirmLabel: 'Restrict',
            tone: 'danger',
          }
        : {
            title: 'Restore access',
            body: `Restore ${action.name}’s access to ${first}?`,
            confirmLabel: 'Restore',
            tone: 'primary',
          };
    case 'remove-guardian':
      return {
        title: `Remove ${action.name}?`,
        body: `${action.name} will no longer see anything about ${first}: class updates, photos or messages, and their join code stops working. To connect them again, send a new invite. If a court order or custody arrangement is the reason, restrict their access instead so they can’t join again.`,
        confirmLabel: 'Remove family member',
        tone: 'danger',
      };
    case 'remove-class':
      return {
        title: `Remove ${first} from ${action.className}?`,
        body: `${first} stays on the roster through their other classes. Their family will stop seeing updates from ${action.className}.`,
        confirmLabel: 'Remove from class',
        tone: 'danger',
      };
    case 'archive':
      return {
        title: `Remove ${full} from your roster?`,
        body: `${first} will no longer appear in rosters, photo tagging or message lists, and their family will lose access to ${first}’s class updates and messages. ${first}’s records and message history are kept, and you can restore ${first} from Students → Removed students.`,
        confirmLabel: 'Remove student',
        tone: 'danger',
      };
  }
}
