import { useState } from 'react';
import { friendlyError } from '../../core/connection';
import { useI18n } from '../../core/i18n/I18nProvider';
import { Download, ShieldCheck, Trash2 } from '../../core/pieces';
import { Banner, Button, Card, CardHeader, ListRow, TextField } from '../../core/ui';
import { saveTextFile } from '../files/saveTextFile';
import { confirmsDeletion, exportFileName } from './settingsRules';
import { useDeleteAccount, useExportMyData } from './settingsMutations';

/** Download my data and delete my account. */
export function PrivacyCard({ soleClassroomTeacher }: { soleClassroomTeacher: boolean }) {
  const { tr } = useI18n();
  const exportData = useExportMyData();
  const deleteAccount = useDeleteAccount();
  const [saved, setSaved] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [typed, setTyped] = useState('');

  const download = () => {
    setSaved(false);
    setSaveFailed(false);
    exportData.mutate(undefined, {
      onSuccess: (data) => {
        saveTextFile(exportFileName(new Date()), JSON.stringify(data, null, 2)).then(
          () => setSaved(true),
          () => setSaveFailed(true),
        );
      },
    });
  };
  const warning = [
    tr('Your profile, family links, drafts and saved goals are deleted.'),
    tr('Messages you sent stay with the school as part of students’ records, without your name.'),
    ...(soleClassroomTeacher
      ? [tr('Because you’re the only teacher in your workspace, the workspace and its student list are deleted too.')]
      : []),
    tr('Download your data first if you want a copy.'),
  ].join(' ');

  return (
    <Card>
      <CardHeader
        title={tr('Your privacy')}
        subtitle={tr(
          '{app} never sells your information or shows ads. You can download a copy of your data or delete your account at any time.',
          { app: 'Velmora' },
        )}
        icon={<ShieldCheck size={20} />}
      />
      {exportData.error && <Banner tone="danger" title={tr(friendlyError(exportData.error))} />}
      {saveFailed && <Banner tone="danger" title={tr('That file couldn’t be downloaded. Please try again.')} />}
      {saved && (
        <Banner
          tone="success"
          title={tr('Your data was saved. It may include information about children, so keep it somewhere safe.')}
        />
      )}
      <ListRow
        title={exportData.isPending ? tr('Preparing your data…') : tr('Download my data')}
        subtitle={tr('Your profile, messages, class updates and drafts, as a file')}
        left={<Download size={20} />}
        onPress={exportData.isPending ? undefined : download}
      />
      <ListRow
        title={tr('Delete my account')}
        subtitle={tr('Permanently removes your account and personal information')}
        left={<Trash2 size={20} color="var(--color-danger)" />}
        onPress={() => setDeleting((open) => !open)}
      />
      {deleting && (
        <>
          <Banner tone="danger" title={tr('This can’t be undone')} body={warning} />
          <TextField
            label={tr('Type {word} to confirm', { word: 'DELETE' })}
            value={typed}
            onChangeText={setTyped}
            autoCapitalize="characters"
            autoCorrect="off"
          />
          {deleteAccount.error && <Banner tone="danger" title={tr(deleteAccount.error.message)} />}
          <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }}>
            <Button
              label={tr('Delete my account')}
              variant="danger"
              disabled={!confirmsDeletion(typed)}
              loading={deleteAccount.isPending}
              onPress={() => deleteAccount.mutate()}
            />
            <Button label={tr('Cancel')} variant="ghost" onPress={() => setDeleting(false)} />
          </div>
        </>
      )}
    </Card>
  );
}
