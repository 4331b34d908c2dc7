import { useState } from 'react';
import { DEFAULT_AUTO_REPLY } from '../../communication';
import { friendlyError } from '../../core/connection';
import { deviceTimeZone } from '../../core/i18n';
import type { Me } from '../../core/identity';
import { Moon } from '../../core/pieces';
import { Banner, Button, Card, CardHeader, Chip, Field, Switch, SwitchRow, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useSaveQuietHours } from './settingsMutations';
import { QUIET_ENDS, QUIET_STARTS, clockLabel, quietHoursForm, quietHoursToSave } from './settingsRules';

// A staff setting; its texts are shown as written, in English.

/** "School hours": quiet times after which families get the auto-reply. */
export function QuietHoursCard({ me }: { me: Me }) {
  const save = useSaveQuietHours();
  const [form, setForm] = useState(() => quietHoursForm(me.profile.quiet_hours, DEFAULT_AUTO_REPLY));
  const [saved, setSaved] = useState(false);
  const change = (changes: Partial<typeof form>) => {
    setForm((current) => ({ ...current, ...changes }));
    setSaved(false);
  };
  const times = (label: string, values: readonly string[], value: string, pick: (time: string) => void) => (
    <Field label={label}>
      <div role="radiogroup" aria-label={label} style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        {values.map((time) => (
          <Chip key={time} label={clockLabel(time)} selected={value === time} onPress={() => pick(time)} />
        ))}
      </div>
    </Field>
  );

  return (
    <Card>
      <CardHeader
        title="School hours"
        subtitle="Pause notifications after hours. Families get a friendly note about when you’ll reply."
        icon={<Moon size={20} />}
        action={
          <Switch
            value={form.enabled}
            onValueChange={(enabled) => change({ enabled })}
            accessibilityLabel="Use school hours"
          />
        }
      />
      {form.enabled && (
        <>
          {times('Quiet from', QUIET_STARTS, form.start, (start) => change({ start }))}
          {times('Until', QUIET_ENDS, form.end, (end) => change({ end }))}
          <SwitchRow title="Quiet all weekend" value={form.weekend} onValueChange={(weekend) => change({ weekend })} />
          <TextField
            label="Auto-reply"
            multiline
            maxLength={500}
            value={form.autoReply}
            onChangeText={(autoReply) => change({ autoReply })}
          />
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>Messages marked urgent still notify you.</p>
        </>
      )}
      {save.error && <Banner tone="danger" title={friendlyError(save.error)} />}
      <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
        <Button
          label="Save"
          size="sm"
          loading={save.isPending}
          onPress={() =>
            save.mutate(quietHoursToSave(form, deviceTimeZone(), DEFAULT_AUTO_REPLY), {
              onSuccess: () => setSaved(true),
            })
          }
        />
        {saved && <span style={textStyle('smallStrong', 'success')}>Saved</span>}
      </div>
    </Card>
  );
}
