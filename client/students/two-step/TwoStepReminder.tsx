import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { getPref, setPref } from '../../core/connection/prefs';
import { useAuth } from '../../core/identity/AuthProvider';
import { useMe } from '../../core/identity/useMe';
import { useMfaStatus } from '../../core/identity/useMfaStatus';
import { ShieldCheck } from '../../core/pieces/icons';
import { Button } from '../../core/ui/Button';
import { Card, CardHeader } from '../../core/ui/Card';
import { readSnooze, showsReminder, SNOOZE_MS, snoozeKey } from './twoStepRules';

/** The home feed's nudge for staff who have not protected their account with a second step. */
export function TwoStepReminder() {
  const navigate = useNavigate();
  const { user } = useAuth();
  const me = useMe().data;
  const mfa = useMfaStatus().data;
  const [snoozedUntil, setSnoozedUntil] = useState<number | undefined>(undefined);
  const userId = user?.id;

  useEffect(() => {
    if (!userId) return;
    let current = true;
    void getPref(snoozeKey(userId)).then((stored) => {
      if (current) setSnoozedUntil(readSnooze(stored));
    });
    return () => {
      current = false;
    };
  }, [userId]);

  const visible = showsReminder({
    isStaff: !!me?.isStaff,
    workspaceRequiresTwoStep: me?.active?.organizations?.require_staff_mfa === true,
    nextLevel: mfa?.nextLevel,
    snoozedUntil,
    now: Date.now(),
  });
  if (!visible || !userId) return null;

  const snooze = () => {
    const until = Date.now() + SNOOZE_MS;
    setSnoozedUntil(until);
    void setPref(snoozeKey(userId), String(until));
  };

  return (
    <Card>
      <CardHeader
        tone="warning"
        icon={<ShieldCheck size={20} />}
        title="Protect your students’ information"
        subtitle="Turn on two-step verification so a stolen password isn’t enough to get into your classroom. It takes about a minute with your phone, and no download is needed on iPhone."
      />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button label="Turn it on" size="sm" onPress={() => void navigate('/security')} />
        <Button label="Remind me later" size="sm" variant="ghost" onPress={snooze} />
      </div>
    </Card>
  );
}
