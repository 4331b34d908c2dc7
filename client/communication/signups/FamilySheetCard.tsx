import { memo, useState } from 'react';
import { friendlyError } from '../../core/connection';
import { longTime, useI18n } from '../../core/i18n';
import { ClipboardList } from '../../core/pieces';
import { Badge, Banner, Button, Card } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import type { Student } from '../../students';
import { childrenInClass, familyItemControls, sheetIsClosed } from './sheetRules';
import { ItemHeader, joinPresent, ProgressBar } from './SheetPieces';
import styles from './Signups.module.css';
import type { SignupItem, SignupSheet } from './signupTypes';
import { useClaimSignup } from './useClaimSignup';
import { useLocalizedClassItem } from './useLocalizedClassItem';
import { useReleaseSignup } from './useReleaseSignup';

const BODY_STRONG = textStyle('bodyStrong', 'text');
const SMALL_MUTED = textStyle('small', 'textMuted');

/**
 * A sheet as a family sees it, in their language: what is still needed and their own part.
 * `students` are the family's children the backend lets them read.
 */
export const FamilySheetCard = memo(function FamilySheetCard({
  sheet,
  now,
  userId,
  students,
}: {
  sheet: SignupSheet;
  now: number;
  userId: string | undefined;
  students: readonly Student[];
}) {
  const { tr, lang } = useI18n();
  const child = childrenInClass(students, sheet.class_id)[0]?.id ?? null;
  const localized = useLocalizedClassItem(sheet, 'signup', lang);
  const claim = useClaimSignup();
  const release = useReleaseSignup();
  const [busyItem, setBusyItem] = useState<string | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const open = !sheetIsClosed(sheet, now);

  const run = (itemId: string, action: () => Promise<unknown>) => {
    setBusyItem(itemId);
    setFailure(null);
    action()
      .catch((error: unknown) => setFailure(error))
      .finally(() => setBusyItem(null));
  };
  const claimQuantity = (item: SignupItem, quantity: number) =>
    run(item.id, () => claim.mutateAsync({ itemId: item.id, quantity, studentId: child }));

  return (
    <Card>
      <div className={styles.cardBody}>
        <ItemHeader
          icon={<ClipboardList size={20} />}
          title={localized?.title ?? sheet.title}
          subtitle={joinPresent([
            sheet.classes?.name,
            sheet.event_at && tr('When: {time}', { time: longTime(sheet.event_at) }),
          ])}
          details={sheet.description ? (localized?.description ?? sheet.description) : null}
        />
        {!open && <Badge label={tr('Sign-ups are closed')} tone="warning" />}
        {failure !== null && <Banner tone="danger" title={tr(friendlyError(failure))} />}
        <ul className={styles.items}>
          {sheet.signup_items.map((item) => {
            const mine = item.signup_claims.find((c) => c.user_id === userId)?.quantity ?? null;
            const busy = busyItem === item.id;
            const controls = familyItemControls(item, mine, open, busy);
            const label = localized?.items?.[item.id] ?? item.label;
            return (
              <li key={item.id} aria-busy={busy} className={styles.familyItem}>
                <div className={styles.familyItemRow}>
                  <div className={styles.familyItemText}>
                    <span className={styles.label} style={BODY_STRONG}>
                      {label}
                    </span>
                    <span style={SMALL_MUTED}>
                      {controls.left > 0
                        ? tr('{left} of {needed} still needed', { left: controls.left, needed: item.needed })
                        : tr('All filled. Thank you!')}
                    </span>
                  </div>
                  <div className={styles.row}>
                    {mine !== null && (
                      <Badge
                        tone="success"
                        label={mine > 1 ? tr('You’re bringing {count}', { count: mine }) : tr('You signed up')}
                      />
                    )}
                    {controls.showSteps && (
                      <>
                        <Button
                          variant="secondary"
                          size="sm"
                          label="−"
                          accessibilityLabel={tr('One fewer')}
                          disabled={!controls.canFewer}
                          onPress={() => claimQuantity(item, (mine ?? 1) - 1)}
                        />
                        <Button
                          variant="secondary"
                          size="sm"
                          label="+"
                          accessibilityLabel={tr('One more')}
                          disabled={!controls.canMore}
                          onPress={() => claimQuantity(item, (mine ?? 0) + 1)}
                        />
                      </>
                    )}
                    {controls.showCancel && (
                      <Button
                        variant="ghost"
                        size="sm"
                        label={tr('Cancel')}
                        loading={busy}
                        onPress={() => run(item.id, () => release.mutateAsync(item.id))}
                      />
                    )}
                    {controls.showSignUp && (
                      <Button size="sm" label={tr('Sign up')} loading={busy} onPress={() => claimQuantity(item, 1)} />
                    )}
                  </div>
                </div>
                <ProgressBar claimed={item.claimed} needed={item.needed} />
              </li>
            );
          })}
        </ul>
      </div>
    </Card>
  );
});
