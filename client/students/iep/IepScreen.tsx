import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useMe } from '../../core/identity';
import {
  ChevronForward,
  Copy,
  FileText,
  LoadError,
  Plus,
  RefreshButton,
  ShieldCheck,
  Sparkles,
} from '../../core/pieces';
import {
  Badge,
  Banner,
  Button,
  Card,
  CardHeader,
  Chip,
  IconTile,
  ListRow,
  PageHeader,
  Screen,
  SectionHeader,
  SkeletonCards,
  SkeletonList,
  TextField,
} from '../../core/ui';
import { cssColor, textStyle } from '../../core/ui/textStyle';
import { goalCheckable } from './checkGoal';
import { useGoalBank, useIepDrafts } from './draftQueries';
import { GoalCheckResult } from './GoalCheckResult';
import type { GoalBankEntry } from './iepTypes';
import { draftRowSubtitle } from './iepRules';
import styles from './Iep.module.css';
import { useCopied } from './useCopied';
import { DEFAULT_DRAFT_RETENTION_DAYS, GOAL_AREA_LABELS, GOAL_AREAS, type GoalArea } from './vocabulary';

// The drafting screens are staff tools; their texts are shown as written, in English.

/** "/iep": the user's drafts, the goal checker and the goal bank. */
export function IepScreen() {
  const navigate = useNavigate();
  const retention = useMe().data?.active?.organizations?.draft_retention_days ?? DEFAULT_DRAFT_RETENTION_DAYS;
  const drafts = useIepDrafts();
  const [goal, setGoal] = useState('');

  return (
    <Screen>
      <PageHeader
        title="IEP Assistant"
        subtitle="Draft stronger goals, present levels, and progress reports — then paste them into your district’s IEP system."
        actions={
          <>
            <RefreshButton onRefresh={() => drafts.refetch()} />
            <Button label="New draft" icon={<Plus size={18} />} onPress={() => void navigate('/draft/new')} />
          </>
        }
      />
      <Banner
        tone="sensitive"
        icon={<ShieldCheck size={20} color={cssColor('sensitive')} />}
        title="Drafting help only"
        body={`Drafts are private to you and delete themselves after ${retention} days. Names are removed before anything is sent to AI.`}
      />
      <SectionHeader title="My drafts" />
      {drafts.isError && <LoadError error={drafts.error} onRetry={() => drafts.refetch()} />}
      {drafts.isPending ? (
        <SkeletonList rows={2} avatar={false} />
      ) : (drafts.data ?? []).length === 0 ? (
        drafts.isError ? null : (
          <Card tone="muted">
            <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
              Start an IEP or progress report draft. You can link a student or use a placeholder like “Student A”.
            </p>
          </Card>
        )
      ) : (
        <Card padding="sm">
          {drafts.data!.map((draft) => (
            <ListRow
              key={draft.id}
              title={draft.title}
              userText={['title']}
              subtitle={draftRowSubtitle(draft)}
              left={<IconTile icon={<FileText size={20} />} />}
              right={<ChevronForward />}
              onPress={() => void navigate(`/draft/${draft.id}`)}
            />
          ))}
        </Card>
      )}
      <Card padding="lg">
        <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
          <CardHeader
            title="Goal checker"
            subtitle="Paste or write a goal. You’ll see instantly whether it’s specific and measurable."
            icon={<Sparkles size={20} />}
          />
          <TextField
            label="Annual goal"
            multiline
            value={goal}
            placeholder="By May 2027, given…, [STUDENT] will… with 80% accuracy in 4 of 5 trials, as measured by…"
            onChangeText={setGoal}
          />
          {goalCheckable(goal) && <GoalCheckResult text={goal} caption="Score" all />}
        </div>
      </Card>
      <GoalBank onUse={setGoal} />
    </Screen>
  );
}

function GoalBank({ onUse }: { onUse: (text: string) => void }) {
  const [area, setArea] = useState<GoalArea | null>(null);
  const bank = useGoalBank(area);
  return (
    <>
      <SectionHeader title="Goal bank" />
      <div className={styles.scrollRow} role="radiogroup" aria-label="Goal area">
        <Chip label="All areas" selected={area === null} onPress={() => setArea(null)} />
        {GOAL_AREAS.map((entry) => (
          <Chip key={entry} label={GOAL_AREA_LABELS[entry]} selected={area === entry} onPress={() => setArea(entry)} />
        ))}
      </div>
      {bank.isError && <LoadError error={bank.error} onRetry={() => bank.refetch()} />}
      {bank.isPending ? (
        <SkeletonCards count={2} media={false} />
      ) : (bank.data ?? []).length === 0 ? (
        bank.isError ? null : (
          <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>No goals in this area yet.</p>
        )
      ) : (
        bank.data!.map((entry) => <GoalCard key={entry.id} entry={entry} onUse={onUse} />)
      )}
    </>
  );
}

function GoalCard({ entry, onUse }: { entry: GoalBankEntry; onUse: (text: string) => void }) {
  const copied = useCopied();
  return (
    <Card padding="lg">
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <div className={styles.row}>
          <Badge label={GOAL_AREA_LABELS[entry.goal_area as GoalArea] ?? entry.goal_area} tone="primary" />
          {entry.grade_band && <Badge label={`Grades ${entry.grade_band}`} />}
          {entry.source === 'curated' && <Badge label="Starter" tone="success" />}
        </div>
        <p style={{ margin: 0, ...textStyle('body', 'text') }}>{entry.text}</p>
        <div className={styles.row}>
          <Button label="Use this goal" size="sm" variant="secondary" onPress={() => onUse(entry.text)} />
          <Button
            label={copied.shown ? 'Copied' : 'Copy'}
            size="sm"
            variant="ghost"
            icon={<Copy size={16} />}
            onPress={() => copied.copy(entry.text)}
          />
        </div>
      </div>
    </Card>
  );
}
