import { useNavigate } from 'react-router';
import { studentName } from '../../core/i18n';
import { FileText, MessageCircle, Star } from '../../core/pieces';
import { Avatar, Badge, Button } from '../../core/ui';
import type { BadgeTone } from '../../core/ui/Feedback';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { avatarName, fullStudentName } from '../roster/rosterRules';
import type { MediaConsent, Student } from '../roster/studentTypes';
import styles from './Record.module.css';

const CONSENT_BADGE: Record<MediaConsent, { label: string; tone: BadgeTone }> = {
  granted: { label: 'Photo consent', tone: 'success' },
  denied: { label: 'No photos', tone: 'danger' },
  unknown: { label: 'Photo consent unknown', tone: 'warning' },
};

/** Who the student is, and the ways to reach their family from here. */
export function StudentIdentity({
  student,
  familyReachable,
  maySendPraise,
}: {
  student: Student;
  familyReachable: boolean;
  maySendPraise: boolean;
}) {
  const navigate = useNavigate();
  const first = studentName(student);
  const consent = CONSENT_BADGE[student.media_consent];
  return (
    <>
      <div style={{ display: 'flex', alignItems: 'center', gap: 16 }}>
        <Avatar name={avatarName(student)} size={64} />
        <div style={{ display: 'flex', flexDirection: 'column', gap: 6, minWidth: 0 }}>
          <h1 {...USER_TEXT} style={{ margin: 0, ...textStyle('display', 'text'), fontSize: 28, lineHeight: '36px' }}>
            {fullStudentName(student)}
          </h1>
          <div className={styles.buttons}>
            {student.grade && <Badge label={`Grade ${student.grade}`} />}
            <Badge label={consent.label} tone={consent.tone} />
          </div>
        </div>
      </div>
      {familyReachable && (
        <div>
          <Button
            label={`Message ${first}’s family`}
            icon={<MessageCircle size={18} />}
            onPress={() => void navigate('/conversation/new')}
          />
        </div>
      )}
      <div className={styles.buttons}>
        {familyReachable && maySendPraise && (
          <Button
            variant="secondary"
            size="sm"
            label="Send a positive note"
            icon={<Star size={16} />}
            onPress={() => void navigate(`/positive-notes?student=${encodeURIComponent(student.id)}`)}
          />
        )}
        <Button
          variant="secondary"
          size="sm"
          label="Contact log"
          icon={<FileText size={16} />}
          onPress={() => void navigate(`/contact-log?student=${encodeURIComponent(student.id)}`)}
        />
      </div>
    </>
  );
}
