import { useState } from 'react';
import { useAuth, useMe } from '../../core/identity';
import { friendlyError } from '../../core/connection';
import { longTime, useI18n } from '../../core/i18n';
import { ClipboardList } from '../../core/pieces';
import { Badge, Banner, Button, Card } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useStudents } from '../../students';
import { childrenInClass, familyItemControls, sheetIsClosed } from './sheetRules';
import { ItemHeader, joinPresent, ProgressBar } from './SheetPieces';
import type { SignupItem, SignupSheet } from './signupTypes';
import { useClaimSignup } from './useClaimSignup';
import { useLocalizedClassItem } from './useLocalizedClassItem';
import { useReleaseSignup } from './useReleaseSignup';

/** A sheet as a family sees it, in their language: what is still needed and their own part. */
export function FamilySheetCard({ sheet, now }: { sheet: SignupSheet; now: number }) {
  const { tr, lang } = useI18n();
  const userId = useAuth().user?.id;
  const orgId = useMe().data?.active?.org_id;
  const students = useStudents(orgId).data ?? [];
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
      <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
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
        <ul style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 16 }}>
          {sheet.signup_items.map((item) => {
            const mine = item.signup_claims.find((c) => c.user_id === userId)?.quantity ?? null;
            const busy = busyItem === item.id;
            const controls = familyItemControls(item, mine, open, busy);
            const label = localized?.items?.[item.id] ?? item.label;
            return (
              <li key={item.id} aria-busy={busy} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
                <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 12 }}>
                  <div style={{ flex: '1 1 180px', display: 'flex', flexDirection: 'column', gap: 2, minWidth: 0 }}>
                    <span style={{ ...textStyle('bodyStrong', 'text'), overflowWrap: 'anywhere' }}>{label}</span>
                    <span style={textStyle('small', 'textMuted')}>
                      {controls.left > 0
                        ? tr('{left} of {needed} still needed', { left: controls.left, needed: item.needed })
                        : tr('All filled. Thank you!')}
                    </span>
                  </div>
                  <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8 }}>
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
}
