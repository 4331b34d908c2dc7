import { useMemo, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useMe } from '../../core/identity';
import { DateTimeField, ModalHeader, Plus, Trash2 } from '../../core/pieces';
import {
  Banner,
  Button,
  Card,
  Chip,
  Field,
  IconButton,
  Screen,
  SegmentedControl,
  SwitchRow,
  TextField,
} from '../../core/ui';
import { useManagedClasses } from './useManagedClasses';
import {
  digitsOnly,
  EMPTY_ITEM,
  initialEventDay,
  itemsToSave,
  MAX_ITEMS,
  SHEET_TEMPLATES,
  sheetProblem,
  type ItemDraft,
} from './newSheetRules';
import { useCreateSignupSheet } from './useCreateSignupSheet';

// A staff tool: texts are shown as written.

/** "/signup/new": a new sign-up sheet for one of the classes the user runs. */
export function NewSignupSheetScreen() {
  const navigate = useNavigate();
  const location = useLocation();
  const me = useMe().data;
  const classes = useManagedClasses(me);
  const create = useCreateSignupSheet();
  const [pickedClass, setPickedClass] = useState<string | null>(null);
  const [title, setTitle] = useState('');
  const [details, setDetails] = useState('');
  const [onDay, setOnDay] = useState(false);
  const [eventAt, setEventAt] = useState(() => initialEventDay(new Date()));
  const [items, setItems] = useState<ItemDraft[]>([{ ...EMPTY_ITEM }]);
  const today = useMemo(() => new Date(), []);

  const classId = pickedClass ?? classes[0]?.id ?? null;
  const problem = sheetProblem(title, items, onDay, eventAt, new Date());
  const close = () => (location.key !== 'default' ? void navigate(-1) : void navigate('/signups', { replace: true }));
  const setItem = (index: number, change: Partial<ItemDraft>) =>
    setItems((current) => current.map((item, i) => (i === index ? { ...item, ...change } : item)));

  const save = () => {
    if (!classId || !title.trim() || problem) return;
    create.mutate(
      {
        classId,
        title: title.trim(),
        description: details.trim() || undefined,
        eventAt: onDay ? eventAt : null,
        items: itemsToSave(items),
      },
      { onSuccess: close },
    );
  };

  return (
    <Screen panel edges={['top', 'bottom']}>
      <ModalHeader
        title="New sign-up sheet"
        subtitle="Families sign up from their phones. They see how many spots are left, not who else signed up."
        onClose={close}
      />
      {create.error && <Banner tone="danger" title={friendlyError(create.error)} />}
      <Field label="Start from">
        <div role="radiogroup" aria-label="Start from" style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {SHEET_TEMPLATES.map((template) => (
            <Chip
              key={template.chip}
              label={template.chip}
              selected={title === template.title}
              onPress={() => {
                setTitle(template.title);
                setItems(template.items.map((item) => ({ ...item })));
              }}
            />
          ))}
        </div>
      </Field>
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
      <TextField label="Title" placeholder="Zoo field trip" maxLength={140} value={title} onChangeText={setTitle} />
      <TextField
        label="Details (optional)"
        placeholder="We leave at 9 and are back by 2. Chaperones need to be on the district volunteer list."
        multiline
        maxLength={2000}
        value={details}
        onChangeText={setDetails}
      />
      <SwitchRow
        title="It’s on a certain day"
        description="Sign-ups close when the day has passed."
        value={onDay}
        onValueChange={setOnDay}
      />
      {onDay && <DateTimeField label="When" value={eventAt} onChange={setEventAt} minimumDate={today} />}
      <Field label="What’s needed">
        {items.map((item, index) => (
          <Card key={index} tone="muted" padding="lg">
            <div style={{ display: 'flex', alignItems: 'flex-end', gap: 8 }}>
              <div style={{ flex: 1, minWidth: 0 }}>
                <TextField
                  label={`Item ${index + 1}`}
                  placeholder="Chaperone"
                  maxLength={140}
                  value={item.label}
                  onChangeText={(label) => setItem(index, { label })}
                />
              </div>
              <div style={{ width: 96, flexShrink: 0 }}>
                <TextField
                  label="How many"
                  inputMode="numeric"
                  value={item.needed}
                  onChangeText={(needed) => setItem(index, { needed: digitsOnly(needed) })}
                />
              </div>
              {items.length > 1 && (
                <IconButton
                  icon={<Trash2 size={20} />}
                  label={`Remove item ${index + 1}`}
                  onPress={() => setItems((current) => current.filter((_, i) => i !== index))}
                />
              )}
            </div>
          </Card>
        ))}
        {items.length < MAX_ITEMS && (
          <div>
            <Button
              variant="secondary"
              size="sm"
              label="Add an item"
              icon={<Plus size={16} />}
              onPress={() => setItems((current) => [...current, { ...EMPTY_ITEM }])}
            />
          </div>
        )}
      </Field>
      {problem && <Banner tone="warning" title={problem} />}
      <Button
        label="Share with families"
        size="lg"
        loading={create.isPending}
        disabled={!classId || !title.trim() || !!problem}
        onPress={save}
      />
    </Screen>
  );
}
