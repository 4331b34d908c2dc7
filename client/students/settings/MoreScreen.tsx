import { can, isAdmin, roleLabel, useMe, useSignOut } from '../../core/identity';
import { useAuth } from '../../core/identity/AuthProvider';
import { useI18n } from '../../core/i18n/I18nProvider';
import { LogOut } from '../../core/pieces';
import { friendlyError } from '../../core/connection';
import { Avatar, Badge, Banner, Button, Card, PageHeader, Screen } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import {
  IepAssistantCard,
  JoinCodeCard,
  MarketplaceRow,
  PhotoConsentCard,
  SettingsCard,
  WorkspaceSwitcherCard,
} from './AccountCards';
import { ServerCard } from '../../core/server/ServerCard';
import { PrivacyCard } from './PrivacyCard';
import { QuietHoursCard } from './QuietHoursCard';
import { useSetLanguage } from './settingsMutations';
import { mayChangeRetention } from './settingsRules';
import { ActivityLogCard, EmailDomainsCard, WorkspaceSettingsCard } from './WorkspaceCards';
import packageInfo from '../../package.json';

/** "/more": the user's own settings and, by role, the workspace's. */
export function MoreScreen() {
  const { tr } = useI18n();
  const { user } = useAuth();
  const me = useMe().data;
  const signOut = useSignOut();
  const languageChange = useSetLanguage();
  const role = me?.role ?? null;
  const org = me?.active?.organizations ?? null;
  const name = me?.profile.full_name ?? '';
  const showIep = me?.profile.show_iep_tools !== false;
  const retention = !!org && mayChangeRetention(role, org.kind);
  const soleClassroomTeacher = !!me?.isStaff && org?.kind === 'personal';

  return (
    <Screen>
      <PageHeader title={tr('More')} />
      <Card>
        <div style={{ display: 'flex', gap: 16, alignItems: 'center' }}>
          <Avatar name={name || '?'} size={56} />
          <div style={{ display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0 }}>
            <p style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>{name}</p>
            <p style={{ margin: 0, overflowWrap: 'anywhere', ...textStyle('small', 'textMuted') }}>{user?.email}</p>
            {role && org && <Badge tone="primary" label={`${tr(roleLabel(role, org.kind, showIep))} · ${org.name}`} />}
          </div>
        </div>
      </Card>
      {languageChange.error && <Banner tone="danger" title={tr(friendlyError(languageChange.error))} />}
      {me && <SettingsCard me={me} languageChange={languageChange} />}
      {me && <MarketplaceRow me={me} />}
      {me && <WorkspaceSwitcherCard me={me} />}
      {me && <IepAssistantCard me={me} />}
      {me?.isStaff && !(isAdmin(role) && !can(role, 'students.view')) && <QuietHoursCard key={me.profile.id} me={me} />}
      {me && !me.isStaff && role && <PhotoConsentCard orgId={me.active?.org_id} />}
      {retention && org && <WorkspaceSettingsCard key={org.id} org={org} />}
      {role === 'district_admin' && org && org.kind !== 'personal' && <EmailDomainsCard key={org.id} org={org} />}
      {can(role, 'org.audit_log') && <ActivityLogCard />}
      <JoinCodeCard />
      <ServerCard />
      <PrivacyCard soleClassroomTeacher={soleClassroomTeacher} />
      <div>
        <Button label={tr('Sign out')} variant="secondary" icon={<LogOut size={18} />} onPress={() => void signOut()} />
      </div>
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
        {`Velmora · ${tr('version {number}', { number: packageInfo.version })}`}
      </p>
    </Screen>
  );
}
