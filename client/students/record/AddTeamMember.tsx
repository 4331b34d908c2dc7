import { useState } from 'react';
import { friendlyError } from '../../core/connection';
import { DEFAULT_TEAM_SCOPE, roleLabel, type TeamScope } from '../../core/identity';
import { Banner, Button, Pressable, RadioGroup, SegmentedControl } from '../../core/ui';
import { LoadError } from '../../core/pieces';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { useTheme } from '../../core/theme';
import styles from './Record.module.css';
import { useAddToTeam } from './useAddToTeam';
import { useStaffDirectory, type StaffEntry } from './useStaffDirectory';

const SCOPE_OPTIONS: { value: TeamScope; label: string }[] = [
  { value: 'accommodations', label: 'Accommodations' },
  { value: 'services', label: 'Services' },
  { value: 'full', label: 'Full record' },
];

const PROMPT = 'Who should join this student’s team?';

function ColleagueChoices({
  colleagues,
  chosen,
  onChoose,
}: {
  colleagues: StaffEntry[];
  chosen: string | null;
  onChoose: (colleague: StaffEntry) => void;
}) {
  const { colors } = useTheme();
  return (
    <RadioGroup label={PROMPT} className={styles.colleagues}>
      {colleagues.map((colleague) => {
        const selected = colleague.userId === chosen;
        return (
          <Pressable
            key={colleague.userId}
            role="radio"
            aria-checked={selected}
            onPress={() => onChoose(colleague)}
            className={styles.colleague}
            style={{ border: selected ? `2px solid ${colors.primary}` : `1px solid ${colors.borderInput}` }}
          >
            <span {...USER_TEXT} style={textStyle('bodyStrong', 'text')}>
              {colleague.name}
            </span>
            <span style={textStyle('small', 'textMuted')}>{roleLabel(colleague.role)}</span>
          </Pressable>
        );
      })}
    </RadioGroup>
  );
}

/** Puts a colleague on the student's team with the part of the record they may see. */
export function AddTeamMember({
  orgId,
  studentId,
  existing,
}: {
  orgId: string;
  studentId: string;
  existing: readonly string[];
}) {
  const [open, setOpen] = useState(false);
  const [chosen, setChosen] = useState<StaffEntry | null>(null);
  const [scope, setScope] = useState<TeamScope>('accommodations');
  const directory = useStaffDirectory(orgId, open);
  const add = useAddToTeam(studentId);

  const collapse = () => {
    setOpen(false);
    setChosen(null);
    add.reset();
  };
  if (!open) {
    return (
      <div>
        <Button variant="ghost" size="sm" label="Add a colleague to the team" onPress={() => setOpen(true)} />
      </div>
    );
  }

  const colleagues = (directory.data ?? []).filter((entry) => !existing.includes(entry.userId));
  const choose = (colleague: StaffEntry) => {
    setChosen(colleague);
    setScope(DEFAULT_TEAM_SCOPE[colleague.role] ?? 'accommodations');
  };
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      {add.isError && <Banner tone="danger" title={friendlyError(add.error)} />}
      <p style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>{PROMPT}</p>
      {directory.isError ? (
        <LoadError error={directory.error} onRetry={() => directory.refetch()} />
      ) : directory.isPending ? (
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>Loading staff…</p>
      ) : colleagues.length > 0 ? (
        <ColleagueChoices colleagues={colleagues} chosen={chosen?.userId ?? null} onChoose={choose} />
      ) : (
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>Everyone on staff is already on this team.</p>
      )}
      {chosen && (
        <>
          <SegmentedControl label="What they can see" options={SCOPE_OPTIONS} value={scope} onChange={setScope} />
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
            Accommodations: daily notes and supports. Services: plus their service area and IEP goals. Full record:
            everything, including IEP and medical messages.
          </p>
        </>
      )}
      <div className={styles.buttons}>
        <Button
          size="sm"
          label="Add to team"
          disabled={!chosen}
          loading={add.isPending}
          onPress={() => chosen && add.mutate({ studentId, userId: chosen.userId, scope }, { onSuccess: collapse })}
        />
        <Button size="sm" variant="ghost" label="Cancel" onPress={collapse} />
      </div>
    </div>
  );
}
