import { useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { ConfirmDialog } from '../../core/ui';
import { useSetStudentArchived } from '../roster/useSetStudentArchived';
import { confirmationText, type PendingAction } from './confirmations';
import { useRemoveFromClass } from './useRemoveFromClass';
import { useRemoveGuardian } from './useRemoveGuardian';
import { useSetGuardianRestriction } from './useSetGuardianRestriction';

/** Asks before the pending action, runs its request, and keeps the dialog open on failure. */
export function RecordConfirmation({
  studentId,
  first,
  full,
  action,
  onClose,
}: {
  studentId: string;
  first: string;
  full: string;
  action: PendingAction | null;
  onClose: () => void;
}) {
  const navigate = useNavigate();
  const restriction = useSetGuardianRestriction();
  const guardianRemoval = useRemoveGuardian();
  const classRemoval = useRemoveFromClass();
  const archiving = useSetStudentArchived();
  const requests = [restriction, guardianRemoval, classRemoval, archiving];

  const cancel = () => {
    for (const request of requests) request.reset();
    onClose();
  };
  if (!action) return null;

  const running = {
    restrict: restriction,
    'remove-guardian': guardianRemoval,
    'remove-class': classRemoval,
    archive: archiving,
  }[action.kind];
  const confirm = () => {
    const done = { onSuccess: cancel };
    switch (action.kind) {
      case 'restrict':
        return restriction.mutate({ studentId, userId: action.userId, restricted: action.restricted }, done);
      case 'remove-guardian':
        return guardianRemoval.mutate({ studentId, userId: action.userId }, done);
      case 'remove-class':
        return classRemoval.mutate({ studentId, classId: action.classId }, done);
      case 'archive':
        return archiving.mutate(
          { studentId, archived: true },
          { onSuccess: () => void navigate('/students', { replace: true }) },
        );
    }
  };
  const text = confirmationText(action, first, full);
  return (
    <ConfirmDialog
      visible
      title={text.title}
      body={text.body}
      confirmLabel={text.confirmLabel}
      cancelLabel="Cancel"
      tone={text.tone}
      loading={running.isPending}
      error={running.isError ? friendlyError(running.error) : null}
      onConfirm={confirm}
      onCancel={cancel}
    />
  );
}
