import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { useI18n } from '../../core/i18n';
import { can, useAuth, useMe } from '../../core/identity';
import { CalendarDays, LoadError, Plus, RefreshButton } from '../../core/pieces';
import { Button, EmptyState, PageHeader, Screen, SectionHeader, SkeletonCards } from '../../core/ui';
import { useStudents, type Student } from '../../students';
import { familySeesConference } from '../conferences/conferenceRules';
import { FamilyConferenceCard } from '../conferences/FamilyConferenceCard';
import { StaffConferenceCard } from '../conferences/StaffConferenceCard';
import { useConferences } from '../conferences/useConferences';
import { FamilySheetCard } from './FamilySheetCard';
import { familySeesSheet } from './sheetRules';
import { StaffSheetCard } from './StaffSheetCard';
import { useSignupSheets } from './useSignupSheets';

const NO_STUDENTS: Student[] = [];

/** The current time, moved on every minute so that passed days and times close on their own. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

/** "/signups": conference times and sign-up sheets, the staff or the family side. */
export function SignupsScreen() {
  const navigate = useNavigate();
  const { tr } = useI18n();
  const me = useMe().data;
  const orgId = me?.active?.org_id;
  const staff = !!me?.isStaff;
  const conferences = useConferences(orgId);
  const sheets = useSignupSheets(orgId);
  const userId = useAuth().user?.id;
  // A family's cards need their children: asked for beside the lists, not once the cards are
  // drawn, and given to every card from here rather than each card asking on its own.
  const students = useStudents(staff ? undefined : orgId).data ?? NO_STUDENTS;
  const now = useNow();

  const shownConferences = (conferences.data ?? []).filter(
    (conference) => staff || familySeesConference(conference.meeting_slots, now),
  );
  const shownSheets = (sheets.data ?? []).filter((sheet) => staff || familySeesSheet(sheet, now));
  const loadError = conferences.error ?? sheets.error;
  const loading = conferences.isPending || sheets.isPending;
  const refresh = () => void Promise.all([conferences.refetch(), sheets.refetch()]);

  return (
    <Screen>
      <PageHeader
        title={tr('Sign-ups')}
        subtitle={
          staff
            ? 'Conference times and sign-up sheets for your families.'
            : tr('Pick a conference time and help out with your child’s class.')
        }
        actions={
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            <RefreshButton onRefresh={refresh} />
            {staff && can(me?.role, 'post.create') && (
              <>
                <Button
                  label="Schedule conferences"
                  icon={<CalendarDays size={18} />}
                  onPress={() => void navigate('/conference/new')}
                />
                <Button
                  variant="secondary"
                  label="New sign-up sheet"
                  icon={<Plus size={18} />}
                  onPress={() => void navigate('/signup/new')}
                />
              </>
            )}
          </div>
        }
      />
      {loadError && <LoadError error={loadError} onRetry={refresh} />}
      {loading && !loadError ? (
        <SkeletonCards count={2} />
      ) : shownConferences.length === 0 && shownSheets.length === 0 ? (
        loadError ? null : staff ? (
          <EmptyState
            icon={<CalendarDays size={32} />}
            title="Nothing scheduled yet"
            body="Conference times and sign-up sheets you create show up here, and families get a notification."
          />
        ) : (
          <EmptyState
            icon={<CalendarDays size={32} />}
            title={tr('Nothing to sign up for right now')}
            body={tr('When your child’s teacher opens conference times or asks for help, it shows up here.')}
          />
        )
      ) : (
        <>
          {shownConferences.length > 0 && (
            <section aria-label={tr('Conferences')} style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
              <SectionHeader title={tr('Conferences')} />
              {shownConferences.map((conference) =>
                staff ? (
                  <StaffConferenceCard key={conference.id} conference={conference} now={now} />
                ) : (
                  <FamilyConferenceCard
                    key={conference.id}
                    conference={conference}
                    now={now}
                    userId={userId}
                    students={students}
                  />
                ),
              )}
            </section>
          )}
          {shownSheets.length > 0 && (
            <section aria-label={tr('Sign-up sheets')} style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
              <SectionHeader title={tr('Sign-up sheets')} />
              {shownSheets.map((sheet) =>
                staff ? (
                  <StaffSheetCard key={sheet.id} sheet={sheet} />
                ) : (
                  <FamilySheetCard key={sheet.id} sheet={sheet} now={now} userId={userId} students={students} />
                ),
              )}
            </section>
          )}
        </>
      )}
    </Screen>
  );
}
