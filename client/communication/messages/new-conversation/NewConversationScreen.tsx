import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { friendlyError } from '../../../core/connection';
import { useI18n, studentName } from '../../../core/i18n';
import { useAuth, useMe } from '../../../core/identity';
import { ModalHeader } from '../../../core/pieces';
import { Avatar, Banner, Button, Card, Checkbox, Chip, Divider, EmptyState, Field, Screen, SkeletonList } from '../../../core/ui';
import { useStudents, useTeam } from '../../../students';
import { conversationCandidates, preselected } from './candidates';
import { useStartConversation } from './useStartConversation';

/** "/conversation/new": choose a student, then the people, and start. */
export function NewConversationScreen() {
  const navigate = useNavigate();
  const { tr } = useI18n();
  const { user } = useAuth();
  const me = useMe().data;
  const orgId = me?.active?.org_id;
  const isStaff = !!me?.isStaff;
  const students = useStudents(orgId);
  const [studentId, setStudentId] = useState<string | null>(null);
  const student = students.data?.find((s) => s.id === studentId);
  const team = useTeam(student?.id);
  const candidates = student && team.data ? conversationCandidates(student.student_guardians, team.data, user?.id, tr) : [];
  const [chosen, setChosen] = useState<string[]>([]);
  const start = useStartConversation();

  // The preselection is made again whenever another student's team has loaded.
  const teamLoaded = !!team.data;
  useEffect(() => {
    if (student && teamLoaded) setChosen(preselected(candidates, isStaff));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per chosen student
  }, [student?.id, teamLoaded]);

  const toggle = (userId: string, on: boolean) =>
    setChosen((current) => (on ? [...current, userId] : current.filter((id) => id !== userId)));
  const selected = chosen.filter((id) => candidates.some((c) => c.userId === id));
  const submit = () => {
    if (!orgId || !studentId) return;
    start.mutate(
      { orgId, memberIds: selected, studentId },
      { onSuccess: (id) => void navigate(`/conversation/${id}`, { replace: true }) },
    );
  };

  return (
    <Screen panel>
      <ModalHeader title={tr('New conversation')} />
      {start.isError && <Banner tone="danger" title={tr(friendlyError(start.error))} />}
      <Field label={isStaff ? tr('Which student is this about?') : tr('Which child is this about?')}>
        {students.isPending ? (
          <SkeletonList rows={1} />
        ) : (students.data ?? []).length === 0 ? (
          <EmptyState compact title={tr('No students yet')} body={tr('Add students to your roster first.')} />
        ) : (
          <div role="radiogroup" aria-label={tr('Student')} style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            {students.data!.map((s) => (
              <Chip
                key={s.id}
                role="radio"
                label={`${studentName(s)} ${s.last_name.charAt(0)}.`}
                selected={s.id === studentId}
                onPress={() => setStudentId(s.id)}
              />
            ))}
          </div>
        )}
      </Field>
      {student && (
        <Field label={tr('Who should be in it?')}>
          {team.isPending ? (
            <SkeletonList rows={2} />
          ) : candidates.length === 0 ? (
            <p style={{ margin: 0 }}>
              {isStaff
                ? tr('No family members have joined for this student yet. Invite them from the Students tab.')
                : tr('No one else is available for this student yet.')}
            </p>
          ) : (
            <Card padding="xs">
              {candidates.map((c, i) => (
                <div key={c.userId}>
                  {i > 0 && <Divider inset={64} />}
                  <div style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '8px 12px' }}>
                    <Avatar name={c.name} size={40} />
                    <div style={{ flex: 1, minWidth: 0 }}>
                      <Checkbox
                        checked={chosen.includes(c.userId)}
                        onChange={(on) => toggle(c.userId, on)}
                        label={c.name}
                        description={c.role}
                      />
                    </div>
                  </div>
                </div>
              ))}
            </Card>
          )}
        </Field>
      )}
      <Button
        size="lg"
        fullWidth
        label={tr('Start conversation')}
        disabled={selected.length === 0 || !studentId}
        loading={start.isPending}
        onPress={submit}
      />
    </Screen>
  );
}
