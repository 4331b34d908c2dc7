import { Fragment, useState } from 'react';
import { friendlyError } from '../../core/connection';
import { shortDate } from '../../core/i18n';
import { Archive, RotateCcw } from '../../core/pieces';
import { Button, Card, ConfirmDialog, Divider, IconTile, ListRow, SectionHeader } from '../../core/ui';
import { fullStudentName } from './rosterRules';
import type { ArchivedStudent } from './studentTypes';
import { useArchivedStudents } from './useArchivedStudents';
import { useSetStudentArchived } from './useSetStudentArchived';

/** Students taken off the roster, collapsed until asked for, each with a way back. */
export function RemovedStudents({ orgId }: { orgId: string | undefined }) {
  const removed = useArchivedStudents(orgId).data ?? [];
  const [expanded, setExpanded] = useState(false);
  const [restoring, setRestoring] = useState<ArchivedStudent | null>(null);
  const restore = useSetStudentArchived();

  if (removed.length === 0) return null;
  const close = () => {
    setRestoring(null);
    restore.reset();
  };
  const name = restoring ? fullStudentName(restoring) : '';

  return (
    <>
      <SectionHeader
        title="Removed students"
        subtitle="Their records and message history are kept. Restoring a student puts them back on the roster and gives their family access again."
        action={
          <Button
            variant="ghost"
            size="sm"
            label={expanded ? 'Hide' : `Show ${removed.length}`}
            expanded={expanded}
            onPress={() => setExpanded((open) => !open)}
          />
        }
      />
      {expanded && (
        <Card padding="sm">
          {removed.map((student, index) => (
            <Fragment key={student.id}>
              {index > 0 && <Divider inset={72} />}
              <ListRow
                title={fullStudentName(student)}
                userText={['title']}
                subtitle={`Removed ${shortDate(student.archived_at!)}`}
                left={<IconTile icon={<Archive size={20} />} tone="neutral" size={40} />}
                right={
                  <Button
                    variant="secondary"
                    size="sm"
                    label="Restore"
                    icon={<RotateCcw size={16} />}
                    accessibilityLabel={`Restore ${fullStudentName(student)}`}
                    onPress={() => setRestoring(student)}
                  />
                }
              />
            </Fragment>
          ))}
        </Card>
      )}
      <ConfirmDialog
        visible={restoring !== null}
        title={`Restore ${name}?`}
        body="They’ll be back on your roster, in their classes and in photo tagging, and their family will have access again."
        confirmLabel="Restore student"
        cancelLabel="Cancel"
        tone="primary"
        loading={restore.isPending}
        error={restore.isError ? friendlyError(restore.error) : null}
        onConfirm={() =>
          restoring && restore.mutate({ studentId: restoring.id, archived: false }, { onSuccess: close })
        }
        onCancel={close}
      />
    </>
  );
}
