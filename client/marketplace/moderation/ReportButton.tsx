import { useState } from 'react';
import { friendlyError } from '../../core/connection';
import { useI18n } from '../../core/i18n';
import { Banner, Button, Card, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { Chips } from '../shared/Chips';
import { useReport } from './moderationData';
import { REPORT_REASONS, reportTexts } from './moderationRules';

/** "Report this …": a reason and optional details for Velmora's moderators. */
export function ReportButton({ targetType, targetId, what }: { targetType: string; targetId: string; what: string }) {
  const { tr } = useI18n();
  const report = useReport();
  const [open, setOpen] = useState(false);
  const [sent, setSent] = useState(false);
  const [reason, setReason] = useState<string>('student_data');
  const [details, setDetails] = useState('');
  const texts = reportTexts(what);

  if (sent) {
    return (
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
        {tr('Thanks. Velmora’s moderators will take a look.')}
      </p>
    );
  }
  if (!open) {
    return (
      <div style={{ alignSelf: 'flex-start' }}>
        <Button variant="ghost" size="sm" label={tr(texts.button)} onPress={() => setOpen(true)} />
      </div>
    );
  }
  return (
    <Card tone="muted" padding="lg" style={{ alignSelf: 'stretch' }}>
      <span style={textStyle('smallStrong', 'text')}>{tr(texts.question)}</span>
      <Chips
        label={tr('Reason')}
        options={REPORT_REASONS.map((r) => ({ value: r.value, label: tr(r.label) }))}
        value={reason}
        onChange={setReason}
      />
      <TextField
        label={tr('Details (optional)')}
        multiline
        maxLength={1000}
        value={details}
        onChangeText={setDetails}
      />
      {report.error && <Banner tone="danger" title={tr(friendlyError(report.error))} />}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button
          size="sm"
          label={tr('Send report')}
          loading={report.isPending}
          onPress={() => report.mutate({ targetType, targetId, reason, details }, { onSuccess: () => setSent(true) })}
        />
        <Button variant="ghost" size="sm" label={tr('Cancel')} onPress={() => setOpen(false)} />
      </div>
    </Card>
  );
}
