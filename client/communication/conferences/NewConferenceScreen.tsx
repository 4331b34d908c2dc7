import { useMemo, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { dayLabel, timeLabel } from '../../core/i18n';
import { useMe } from '../../core/identity';
import { DateTimeField, ModalHeader, Plus, Trash2 } from '../../core/pieces';
import { Banner, Button, Card, Field, IconButton, Screen, SegmentedControl, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { useManagedClasses } from '../signups/useManagedClasses';
import { makeSlots, type DayWindow } from './makeSlots';
import {
  BREAK_OPTIONS,
  conferenceProblem,
  initialWindow,
  LENGTH_OPTIONS,
  nextWindow,
  problemText,
  withStart,
} from './newConferenceRules';
import { useCreateConference } from './useCreateConference';

// A staff tool: texts are shown as written.

/** "/conference/new": opens a set of conference times for one of the classes the user runs. */
export function NewConferenceScreen() {
  const navigate = useNavigate();
  const location = useLocation();
  const classes = useManagedClasses(useMe().data);
  const create = useCreateConference();
  const [pickedClass, setPickedClass] = useState<string | null>(null);
  const [title, setTitle] = useState('Parent–teacher conferences');
  const [place, setPlace] = useState('');
  const [notes, setNotes] = useState('');
  const [minutes, setMinutes] = useState(15);
  const [gap, setGap] = useState(0);
  const [windows, setWindows] = useState<DayWindow[]>(() => [initialWindow(new Date())]);
  const today = useMemo(() => new Date(), []);

  const classId = pickedClass ?? classes[0]?.id ?? null;
  const slots = makeSlots(windows, minutes, gap);
  const problem = conferenceProblem(windows, slots, minutes, new Date());
  const several = windows.length > 1;
  const ready = !!classId && !!title.trim() && !problem;
  const close = () => (location.key !== 'default' ? void navigate(-1) : void navigate('/signups', { replace: true }));
  const setWindow = (index: number, next: DayWindow) =>
    setWindows((current) => current.map((w, i) => (i === index ? next : w)));

  const save = () => {
    if (!ready || !classId) return;
    create.mutate(
      { classId, title: title.trim(), location: place.trim() || undefined, notes: notes.trim() || undefined, slots },
      { onSuccess: close },
    );
  };

  return (
    <Screen panel edges={['top', 'bottom']}>
      <ModalHeader
        title="Schedule conferences"
        subtitle="Families get a notification, pick a time in their own language, and get a reminder the day before."
        onClose={close}
      />
      {create.error && <Banner tone="danger" title={friendlyError(create.error)} />}
      {classes.length > 1 && classId && (
        <Field label="Class">
          <SegmentedControl
            label="Class"
            options={classes.map((c) => ({ value: c.id, label: c.name }))}
            value={classId}
            onChange={setPickedClass}
          />
        </Field>
      )}
      <TextField label="Title" maxLength={140} value={title} onChangeText={setTitle} />
      <TextField
        label="Where (optional)"
        placeholder="Room 12, or a video call link"
        maxLength={200}
        value={place}
        onChangeText={setPlace}
      />
      <TextField
        label="Note for families (optional)"
        placeholder="We’ll talk about progress so far and goals for the year. Siblings are welcome."
        multiline
        maxLength={2000}
        value={notes}
        onChangeText={setNotes}
      />
      <Field label="Length of each conference">
        <SegmentedControl
          label="Length of each conference"
          options={LENGTH_OPTIONS.map((m) => ({ value: String(m), label: `${m} min` }))}
          value={String(minutes)}
          onChange={(value) => setMinutes(Number(value))}
        />
      </Field>
      <Field label="Break between conferences">
        <SegmentedControl
          label="Break between conferences"
          options={BREAK_OPTIONS.map((m) => ({ value: String(m), label: m === 0 ? 'None' : `${m} min` }))}
          value={String(gap)}
          onChange={(value) => setGap(Number(value))}
        />
      </Field>
      {windows.map((window, index) => (
        <Card key={index} tone="muted" padding="lg">
          <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
            <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8 }}>
              <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>{several ? `Day ${index + 1}` : 'When'}</h2>
              {several && (
                <IconButton
                  icon={<Trash2 size={20} />}
                  label={`Remove day ${index + 1}`}
                  onPress={() => setWindows((current) => current.filter((_, i) => i !== index))}
                />
              )}
            </div>
            <DateTimeField
              label="Starts"
              value={window.start}
              minimumDate={today}
              onChange={(start) => setWindow(index, withStart(window, start))}
            />
            <DateTimeField
              label="Ends"
              mode="time"
              value={window.end}
              onChange={(end) => setWindow(index, { ...window, end })}
            />
          </div>
        </Card>
      ))}
      <div>
        <Button
          variant="secondary"
          size="sm"
          label="Add another day"
          icon={<Plus size={16} />}
          onPress={() => setWindows((current) => [...current, nextWindow(current[current.length - 1])])}
        />
      </div>
      {problem ? (
        <Banner tone="warning" title={problemText(problem)} />
      ) : (
        <Card tone="primary" padding="lg">
          <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
            <span style={textStyle('bodyStrong', 'text')}>
              {`${slots.length} ${slots.length === 1 ? 'time' : 'times'}${several ? ` over ${windows.length} days` : ''}`}
            </span>
            {windows.map((window, index) => {
              const own = makeSlots([window], minutes, gap);
              return own.length === 0 ? null : (
                <span key={index} style={textStyle('small', 'text')}>
                  {`${dayLabel(window.start)}: ${own.map((slot) => timeLabel(slot.start)).join(', ')}`}
                </span>
              );
            })}
          </div>
        </Card>
      )}
      <Button
        label={slots.length > 0 && !problem ? `Open ${slots.length} times to families` : 'Open times to families'}
        size="lg"
        loading={create.isPending}
        disabled={!ready}
        onPress={save}
      />
    </Screen>
  );
}
