import { memo, useState } from 'react';
import { friendlyError } from '../../core/connection';
import { longTime, useI18n } from '../../core/i18n';
import { ClipboardList } from '../../core/pieces';
import { Badge, Banner, Button, Card, ConfirmDialog } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { claimLine, sheetTotals } from './sheetRules';
import { ItemHeader, joinPresent, ProgressBar } from './SheetPieces';
import styles from './Signups.module.css';
import type { SignupSheet } from './signupTypes';
import { useDeleteSignupSheet } from './useDeleteSignupSheet';
import { useSetSignupSheetClosed } from './useSetSignupSheetClosed';

const BODY_STRONG = textStyle('bodyStrong', 'text');
const SMALL_MUTED = textStyle('small', 'textMuted');

// Staff read their own sheets as written; only "When: {time}" is a shared, translated text.

/** A sheet as its teachers see it: totals, who brings what, closing and deleting. */
export const StaffSheetCard = memo(function StaffSheetCard({ sheet }: { sheet: SignupSheet }) {
  const { tr } = useI18n();
  const setClosed = useSetSignupSheetClosed();
  const remove = useDeleteSignupSheet();
  const [confirming, setConfirming] = useState(false);
  const totals = sheetTotals(sheet.signup_items);
  const closed = !!sheet.closed_at;

  return (
    <Card>
      <div className={styles.cardBody}>
        <ItemHeader
          icon={<ClipboardList size={20} />}
          title={sheet.title}
          subtitle={joinPresent([
            sheet.classes?.name,
            sheet.event_at && tr('When: {time}', { time: longTime(sheet.event_at) }),
          ])}
          details={sheet.description}
        />
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <Badge
            label={`${totals.claimed} of ${totals.needed} filled`}
            tone={totals.claimed >= totals.needed ? 'success' : 'neutral'}
          />
          {closed && <Badge label="Closed" tone="warning" />}
        </div>
        <ul className={`${styles.items} ${styles.staffItems}`}>
          {sheet.signup_items.map((item) => (
            <li key={item.id} className={styles.staffItem}>
              <div className={styles.staffItemHead}>
                <span className={styles.label} style={BODY_STRONG}>
                  {item.label}
                </span>
                <span style={SMALL_MUTED}>{`${item.claimed} / ${item.needed}`}</span>
              </div>
              <ProgressBar claimed={item.claimed} needed={item.needed} />
              {item.signup_claims.map((claim) => (
                <span key={claim.id} style={SMALL_MUTED}>
                  {claimLine(claim)}
                </span>
              ))}
            </li>
          ))}
        </ul>
        {setClosed.error && <Banner tone="danger" title={friendlyError(setClosed.error)} />}
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <Button
            variant="secondary"
            size="sm"
            label={closed ? 'Reopen sign-ups' : 'Close sign-ups'}
            loading={setClosed.isPending}
            onPress={() => setClosed.mutate({ sheetId: sheet.id, closed: !closed })}
          />
          <Button
            variant="ghost"
            size="sm"
            label="Delete"
            onPress={() => {
              remove.reset();
              setConfirming(true);
            }}
          />
        </div>
      </div>
      <ConfirmDialog
        visible={confirming}
        tone="danger"
        title={`Delete “${sheet.title}”?`}
        body={
          totals.claimed > 0
            ? 'Families who signed up won’t see it anymore, so let them know.'
            : 'It disappears for every family.'
        }
        confirmLabel="Delete sign-up sheet"
        cancelLabel="Keep"
        loading={remove.isPending}
        error={remove.error ? friendlyError(remove.error) : null}
        onConfirm={() => remove.mutate(sheet.id, { onSuccess: () => setConfirming(false) })}
        onCancel={() => setConfirming(false)}
      />
    </Card>
  );
});
