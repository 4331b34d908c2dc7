import { useEffect, useRef, useState } from 'react';
import { MfaSetup } from '../../students';
import { JoinFlow } from '../auth/JoinFlow';
import { takePendingJoinCode } from '../auth/pendingJoinCode';
import { useI18n } from '../i18n/I18nProvider';
import { k } from '../i18n/translate';
import { useAuth } from '../identity/AuthProvider';
import { useMe } from '../identity/useMe';
import { useSignOut } from '../identity/useSignOut';
import { AuthShell } from '../pieces/AuthShell';
import { Button } from '../ui/Button';
import { SegmentedControl } from '../ui/Choices';
import { LoadingState } from '../ui/Feedback';
import { ClassroomForm } from './ClassroomForm';
import { initialMode, type OnboardingMode } from './onboardingRules';
import { OrganizationForm } from './OrganizationForm';

const MODE_TEXTS: Record<OnboardingMode, { title: string; subtitle: string }> = {
  join: {
    title: k('Enter your join code'),
    subtitle: k('Your school, district or a colleague shared an 8-character code with you.'),
  },
  organization: {
    title: k('Set up your school or district'),
    subtitle: k('Create an admin account for your school or district, then invite your teachers.'),
  },
  create: {
    title: k('Set up your classroom'),
    subtitle: k('Create a private workspace for your students and families. You can invite colleagues later.'),
  },
};
const FAMILY_JOIN_SUBTITLE = k('Your child’s teacher or school shared an 8-character code with you.');

/** A pending join code, numbered so that a newer code starts a fresh form. */
interface PendingCode {
  code: string;
  serial: number;
}

function usePendingJoinCode(onCode: () => void): PendingCode | null {
  const [pending, setPending] = useState<PendingCode | null>(null);
  const taken = useRef(false);
  useEffect(() => {
    // The code is taken exactly once, even when effects run twice in development.
    if (taken.current) return;
    taken.current = true;
    void takePendingJoinCode().then((code) => {
      if (!code) return;
      setPending((previous) => ({ code, serial: (previous?.serial ?? 0) + 1 }));
      onCode();
    });
  }, [onCode]);
  return pending;
}

function SignOutButton() {
  const { tr } = useI18n();
  const signOut = useSignOut();
  return <Button label={tr('Sign out')} variant="ghost" onPress={() => void signOut()} />;
}

/** Holds a signed-in user until they have a workspace and have passed any second sign-in step. */
export function OnboardingScreen() {
  const { tr } = useI18n();
  const { user } = useAuth();
  const me = useMe();
  const intendedRole: unknown = user?.user_metadata?.intended_role;
  const family = intendedRole === 'family';
  const [mode, setMode] = useState<OnboardingMode>(() => initialMode(intendedRole));
  const [switchToJoin] = useState(() => () => setMode('join'));
  const pending = usePendingJoinCode(switchToJoin);

  if (me.isPending && me.fetchStatus !== 'idle') return <LoadingState />;

  const active = me.data?.active;
  if (active) {
    const required = active.organizations?.require_staff_mfa === true;
    return (
      <AuthShell
        title={tr(required ? 'Secure your account' : 'Confirm it’s you')}
        subtitle={tr(
          required
            ? 'Your school requires two-step verification to protect student information.'
            : 'You turned on two-step verification for your account.',
        )}
      >
        <MfaSetup />
        <SignOutButton />
      </AuthShell>
    );
  }

  const texts = MODE_TEXTS[mode];
  return (
    <AuthShell title={tr(texts.title)} subtitle={tr(mode === 'join' && family ? FAMILY_JOIN_SUBTITLE : texts.subtitle)}>
      {!family && (
        <SegmentedControl
          label={tr('How are you joining?')}
          value={mode}
          onChange={setMode}
          options={[
            { value: 'create', label: tr('My classroom') },
            { value: 'organization', label: tr('School or district') },
            { value: 'join', label: tr('I have a code') },
          ]}
        />
      )}
      {mode === 'join' && (
        <JoinFlow key={pending?.serial ?? 0} initialCode={pending?.code ?? ''} autoSubmit={!!pending} />
      )}
      {mode === 'organization' && <OrganizationForm />}
      {mode === 'create' && <ClassroomForm />}
      <SignOutButton />
    </AuthShell>
  );
}
