import { useState } from 'react';
import { useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import type { Organization } from '../../core/identity';
import { Clock, FileText, School } from '../../core/pieces';
import { Banner, Button, Card, CardHeader, Field, SegmentedControl, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useSetEmailDomains } from '../admin/adminMutations';
import { splitList } from '../admin/adminRules';
import { useUpdateOrgSettings } from './settingsMutations';
import { DRAFT_RETENTION, MESSAGE_RETENTION, shownChoice } from './settingsRules';

// Workspace settings are staff tools; their texts are shown as written, in English.

function Saved() {
  return <span style={textStyle('smallStrong', 'success')}>Saved</span>;
}

/** "Data retention": a stored value outside the choices is saved unchanged until another is picked. */
export function WorkspaceSettingsCard({ org }: { org: Organization }) {
  const update = useUpdateOrgSettings();
  const [messages, setMessages] = useState<number>(org.message_retention_days);
  const [drafts, setDrafts] = useState<number>(org.draft_retention_days);
  const [saved, setSaved] = useState(false);
  return (
    <Card>
      <CardHeader
        title="Data retention"
        subtitle={`How long ${org.name} keeps information. Follow your district’s records retention schedule. Messages can be part of a student’s education record.`}
        icon={<Clock size={20} />}
      />
      <Field label="Keep message text for">
        <SegmentedControl
          label="Message retention"
          options={MESSAGE_RETENTION}
          value={shownChoice(messages, MESSAGE_RETENTION, '2555')}
          onChange={(v) => {
            setMessages(Number(v));
            setSaved(false);
          }}
        />
      </Field>
      <Field label="Delete unused IEP drafts after">
        <SegmentedControl
          label="IEP draft retention"
          options={DRAFT_RETENTION}
          value={shownChoice(drafts, DRAFT_RETENTION, '90')}
          onChange={(v) => {
            setDrafts(Number(v));
            setSaved(false);
          }}
        />
      </Field>
      {update.error && <Banner tone="danger" title={friendlyError(update.error)} />}
      <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
        <Button
          label="Save"
          size="sm"
          loading={update.isPending}
          onPress={() =>
            update.mutate(
              { orgId: org.id, messageRetentionDays: messages, draftRetentionDays: drafts },
              { onSuccess: () => setSaved(true) },
            )
          }
        />
        {saved && <Saved />}
      </div>
    </Card>
  );
}

export function EmailDomainsCard({ org }: { org: Organization }) {
  const setDomains = useSetEmailDomains();
  const [text, setText] = useState((org.email_domains ?? []).join(', '));
  const [saved, setSaved] = useState(false);
  return (
    <Card>
      <CardHeader
        title="Staff email domains"
        subtitle="Staff can only be invited and join with these email addresses. Personal email providers aren’t allowed."
        icon={<School size={20} />}
      />
      <TextField
        label="Domains"
        value={text}
        onChangeText={(value) => {
          setText(value);
          setSaved(false);
        }}
        autoCapitalize="none"
        autoCorrect="off"
        hint="Separate with commas, like lincolnschools.org, lincoln.k12.ca.us"
      />
      {setDomains.error && <Banner tone="danger" title={friendlyError(setDomains.error)} />}
      <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
        <Button
          label="Save"
          size="sm"
          loading={setDomains.isPending}
          onPress={() =>
            setDomains.mutate({ orgId: org.id, domains: splitList(text) }, { onSuccess: () => setSaved(true) })
          }
        />
        {saved && <Saved />}
      </div>
    </Card>
  );
}

export function ActivityLogCard() {
  const navigate = useNavigate();
  return (
    <Card>
      <CardHeader
        title="Activity log"
        subtitle="Who changed student records, opened protected messages, or changed staff and settings."
        icon={<FileText size={20} />}
      />
      <div>
        <Button label="View activity log" variant="secondary" size="sm" onPress={() => void navigate('/activity')} />
      </div>
    </Card>
  );
}
