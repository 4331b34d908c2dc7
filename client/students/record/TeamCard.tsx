import { Fragment } from 'react';
import { GraduationCap } from '../../core/pieces';
import { Avatar, Card, CardHeader, Divider, ListRow } from '../../core/ui';
import { AddTeamMember } from './AddTeamMember';
import { SCOPE_LABELS } from './recordRules';
import type { TeamMember } from './useTeam';

/** The staff on the student's team; full-access members may add colleagues. */
export function TeamCard({
  studentId,
  orgId,
  team,
  mayExtend,
}: {
  studentId: string;
  orgId: string | undefined;
  team: readonly TeamMember[];
  mayExtend: boolean;
}) {
  return (
    <Card>
      <CardHeader title="Team" icon={<GraduationCap size={20} />} />
      <div>
        {team.map((member, index) => {
          const name = member.profiles?.full_name || 'Staff';
          return (
            <Fragment key={member.user_id}>
              {index > 0 && <Divider inset={68} />}
              <ListRow
                title={name}
                userText={['title']}
                subtitle={SCOPE_LABELS[member.scope]}
                left={<Avatar name={name} size={36} />}
              />
            </Fragment>
          );
        })}
      </div>
      {mayExtend && orgId && (
        <AddTeamMember orgId={orgId} studentId={studentId} existing={team.map((member) => member.user_id)} />
      )}
    </Card>
  );
}
