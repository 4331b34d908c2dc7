import { CircleCheck, CircleDashed } from '../../core/pieces';
import { Badge } from '../../core/ui';
import { cssColor, textStyle } from '../../core/ui/textStyle';
import { checkGoal, criterionMet, GOAL_CHECK_HINTS, GOAL_CRITERIA, scoreTone } from './checkGoal';
import styles from './Iep.module.css';

/** The score and, per criterion, a check or a hint; `all` also lists the met criteria. */
export function GoalCheckResult({ text, caption, all }: { text: string; caption: string; all: boolean }) {
  const { score, missing } = checkGoal(text);
  const rows = all ? GOAL_CRITERIA : missing;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }} aria-live="polite">
      <div className={styles.row}>
        <span style={textStyle('smallStrong', 'text')}>{caption}</span>
        <Badge label={`${score} / 5`} tone={scoreTone(score)} />
      </div>
      {!all && missing.length === 0 ? (
        <div className={styles.row}>
          <CircleCheck size={18} color={cssColor('success')} aria-hidden />
          <span style={textStyle('small', 'text')}>Specific and measurable.</span>
        </div>
      ) : (
        <ul className={styles.criteria}>
          {rows.map((criterion) =>
            missing.includes(criterion) ? (
              <li key={criterion}>
                <CircleDashed size={18} color={cssColor('textMuted')} aria-hidden />
                <span style={textStyle('small', 'textMuted')}>{GOAL_CHECK_HINTS[criterion]}</span>
              </li>
            ) : (
              <li key={criterion}>
                <CircleCheck size={18} color={cssColor('success')} aria-hidden />
                <span style={textStyle('small', 'text')}>{criterionMet(criterion)}</span>
              </li>
            ),
          )}
        </ul>
      )}
    </div>
  );
}
