import { useState } from 'react';
import { useNavigate } from 'react-router';
import { JoinFlow } from '../../core/auth/JoinFlow';
import { friendlyError } from '../../core/connection';
import { LANGUAGES, LanguageChips, studentName, useI18n } from '../../core/i18n';
import type { Me } from '../../core/identity';
import { can, roleLabel, useMfaStatus, useSetActiveOrg } from '../../core/identity';
import {
  ArrowLeftRight,
  Camera,
  Check,
  ChevronDown,
  ChevronUp,
  Languages,
  Moon,
  ShieldCheck,
  Store,
  Sun,
  UserPlus,
} from '../../core/pieces';
import { useIsWide, useAppearance, useTheme } from '../../core/theme';
import {
  Banner,
  Button,
  Card,
  CardHeader,
  Field,
  ListRow,
  Pressable,
  SegmentedControl,
  SwitchRow,
} from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useStudents } from '../roster/useStudents';
import { TwoStepMethods } from '../two-step';
import { useSetLanguage, useSetMediaConsent, useSetShowIepTools } from './settingsMutations';

/** Language, appearance and two-step verification. */
export function SettingsCard({ me, languageChange }: { me: Me; languageChange: ReturnType<typeof useSetLanguage> }) {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const theme = useTheme();
  const { appearance, setAppearance } = useAppearance();
  const aal2 = useMfaStatus().data?.currentLevel === 'aal2';
  const [choosing, setChoosing] = useState(false);
  const code = me.profile.preferred_language ?? 'en';
  const native = LANGUAGES.find((l) => l.code === code)?.native ?? 'English';
  const twoStep = aal2
    ? tr('On. Your account is protected')
    : me.isStaff
      ? tr('Off. Tap to turn it on and protect student information')
      : tr('Not required for family accounts');

  return (
    <Card>
      <ListRow
        title={tr('Language')}
        subtitle={tr('{language}. Velmora, messages and updates are shown in this language', { language: native })}
        left={<Languages size={20} />}
        right={choosing ? <ChevronUp size={20} aria-hidden /> : <ChevronDown size={20} aria-hidden />}
        onPress={() => setChoosing((open) => !open)}
      />
      {choosing && (
        <LanguageChips
          value={code}
          onChange={(next) => languageChange.mutate(next, { onSuccess: () => setChoosing(false) })}
        />
      )}
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8, padding: '0 16px' }}>
        <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
          {theme.scheme === 'dark' ? <Moon size={20} aria-hidden /> : <Sun size={20} aria-hidden />}
          <div>
            <p style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>{tr('Appearance')}</p>
            <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
              {tr('Choose how Velmora looks on this device.')}
            </p>
          </div>
        </div>
        <SegmentedControl
          label={tr('Appearance')}
          value={appearance}
          onChange={setAppearance}
          options={[
            { value: 'system', label: tr('Match device') },
            { value: 'light', label: tr('Light') },
            { value: 'dark', label: tr('Dark') },
          ]}
        />
      </div>
      <ListRow
        title={tr('Two-step verification')}
        subtitle={twoStep}
        left={<ShieldCheck size={20} color={aal2 ? 'var(--color-success)' : undefined} />}
        onPress={me.isStaff && !aal2 ? () => void navigate('/security') : undefined}
      />
      {aal2 && <TwoStepMethods />}
    </Card>
  );
}

/** On narrow layouts, the way to the marketplace for staff who write IEPs. */
export function MarketplaceRow({ me }: { me: Me }) {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const wide = useIsWide();
  if (wide || !can(me.role, 'students.view') || !can(me.role, 'iep.assist') || me.profile.show_iep_tools === false) {
    return null;
  }
  return (
    <Card padding="sm">
      <ListRow title={tr('Marketplace')} left={<Store size={20} />} onPress={() => void navigate('/market')} />
    </Card>
  );
}

export function WorkspaceSwitcherCard({ me }: { me: Me }) {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const setActiveOrg = useSetActiveOrg();
  const memberships = me.memberships.filter((m) => m.status === 'active');
  if (memberships.length < 2) return null;
  const showIep = me.profile.show_iep_tools !== false;
  return (
    <Card>
      <CardHeader title={tr('Your workspaces')} icon={<ArrowLeftRight size={20} />} />
      <div
        role="radiogroup"
        aria-label={tr('Your workspaces')}
        style={{ display: 'flex', flexDirection: 'column', gap: 4 }}
      >
        {memberships.map((m) => {
          const active = m.org_id === me.active?.org_id;
          const name = m.organizations?.name ?? '';
          const label = tr(roleLabel(m.role, m.organizations?.kind, showIep));
          return (
            <Pressable
              key={m.org_id}
              role="radio"
              aria-checked={active}
              aria-label={`${name}, ${label}`}
              style={{ minHeight: 52, width: '100%', borderRadius: 16, padding: '6px 16px' }}
              onPress={() => void setActiveOrg(m.org_id).then(() => navigate('/', { replace: true }))}
            >
              <div style={{ display: 'flex', alignItems: 'center', gap: 12, textAlign: 'start' }}>
                <div style={{ flex: 1 }}>
                  <p style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>{name}</p>
                  <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{label}</p>
                </div>
                {active && <Check size={20} aria-hidden />}
              </div>
            </Pressable>
          );
        })}
      </div>
    </Card>
  );
}

/** The IEP Assistant switch; its texts are shown as written. */
export function IepAssistantCard({ me }: { me: Me }) {
  const setShow = useSetShowIepTools();
  if (!can(me.role, 'iep.assist')) return null;
  return (
    <Card>
      <SwitchRow
        title="IEP Assistant"
        description="AI help drafting IEP sections and progress notes. Turn it off if you don’t write IEPs, and its tab goes away."
        value={me.profile.show_iep_tools !== false}
        onValueChange={(value) => setShow.mutate(value)}
      />
      {setShow.error && <Banner tone="danger" title={friendlyError(setShow.error)} />}
    </Card>
  );
}

export function PhotoConsentCard({ orgId }: { orgId: string | undefined }) {
  const { tr } = useI18n();
  const students = useStudents(orgId).data ?? [];
  const setConsent = useSetMediaConsent();
  if (students.length === 0) return null;
  return (
    <Card>
      <CardHeader
        title={tr('Photo permission')}
        subtitle={tr(
          'Can your child appear in photos shared with the whole class? Either way, the teacher can still send photos privately to just you.',
        )}
        icon={<Camera size={20} />}
      />
      {setConsent.error && <Banner tone="danger" title={tr(friendlyError(setConsent.error))} />}
      {students.map((student) => {
        const name = studentName(student);
        const options = [
          { value: 'granted', label: tr('Yes, class photos OK') },
          { value: 'denied', label: tr('No class photos') },
          ...(student.media_consent === 'unknown' ? [{ value: 'unknown', label: tr('Not decided') }] : []),
        ];
        return (
          <Field key={student.id} label={name}>
            <SegmentedControl
              label={tr('Photo permission for {name}', { name })}
              options={options}
              value={student.media_consent}
              onChange={(consent) => setConsent.mutate({ studentId: student.id, consent })}
            />
          </Field>
        );
      })}
    </Card>
  );
}

export function JoinCodeCard() {
  const { tr } = useI18n();
  const [joining, setJoining] = useState(false);
  return (
    <Card>
      <CardHeader
        title={tr('Join with a code')}
        subtitle={tr('Got an invite from a school, a district or another class? Enter its code here.')}
        icon={<UserPlus size={20} />}
      />
      {joining ? (
        <JoinFlow onDone={() => setJoining(false)} />
      ) : (
        <div>
          <Button label={tr('Enter a code')} variant="secondary" size="sm" onPress={() => setJoining(true)} />
        </div>
      )}
    </Card>
  );
}
