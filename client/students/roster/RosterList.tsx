import { Fragment } from 'react';
import { useNavigate } from 'react-router';
import { ChevronForward } from '../../core/pieces';
import { Avatar, Badge, Card, Divider, ListRow } from '../../core/ui';
import { avatarName, fullStudentName, rosterConsentBadge, rosterSubtitle } from './rosterRules';
import type { Student } from './studentTypes';

/** One card with a row per student; a row opens the student's record. */
export function RosterList({ students }: { students: readonly Student[] }) {
  const navigate = useNavigate();
  return (
    <Card padding="sm">
      {students.map((student, index) => {
        const badge = rosterConsentBadge(student.media_consent);
        return (
          <Fragment key={student.id}>
            {index > 0 && <Divider inset={72} />}
            <ListRow
              title={fullStudentName(student)}
              userText={['title']}
              subtitle={rosterSubtitle(student)}
              left={<Avatar name={avatarName(student)} size={40} />}
              right={
                <span style={{ display: 'inline-flex', alignItems: 'center', gap: 8 }}>
                  {badge && <Badge label={badge.label} tone={badge.tone} />}
                  <ChevronForward />
                </span>
              }
              rightText={badge?.label}
              onPress={() => void navigate(`/student/${student.id}`)}
            />
          </Fragment>
        );
      })}
    </Card>
  );
}
