import { useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useMe } from '../../core/identity';
import { longTime, studentName } from '../../core/i18n';
import { DateTimeField, ImagePlus, Lock, ModalHeader, X } from '../../core/pieces';
import {
  Banner,
  Button,
  Chip,
  Field,
  IconButton,
  Screen,
  SegmentedControl,
  SwitchRow,
  Text,
  TextField,
} from '../../core/ui';
import { useTheme } from '../../core/theme/ThemeProvider';
import { useClasses, useStudents } from '../../students';
import { checkMediaConsent } from './checkMediaConsent';
import {
  classStudents,
  consentBannerBody,
  defaultSendAt,
  MAX_PHOTOS,
  photosLeftOut,
  submitLabel,
  submitProblem,
  tagFieldLabel,
} from './composerRules';
import { prepareImage, type PreparedImage } from './prepareImage';
import { uploadPostImage, useCreatePost, type MediaEntry } from './postWrites';

// The composer is a staff tool; its texts are shown as written, in English.

type Kind = 'update' | 'announcement' | 'daily_report' | 'urgent';
type Audience = 'class' | 'tagged';

const KINDS = [
  { value: 'update', label: 'Update' },
  { value: 'announcement', label: 'Announcement' },
  { value: 'daily_report', label: 'Daily report' },
  { value: 'urgent', label: 'Urgent' },
] as const;
const AUDIENCES = [
  { value: 'class', label: 'Every family in the class' },
  { value: 'tagged', label: 'Only tagged students’ families' },
] as const;

/** "/post/new": a class update with photos, tags, acknowledgement and an optional send time. */
export function ComposerScreen() {
  const navigate = useNavigate();
  const { colors } = useTheme();
  const me = useMe().data;
  const orgId = me?.active?.org_id;
  const classes = useClasses(orgId).data ?? [];
  const students = useStudents(orgId).data ?? [];
  const createPost = useCreatePost();
  const picker = useRef<HTMLInputElement>(null);

  const [chosenClass, setChosenClass] = useState<string | undefined>();
  const [kind, setKind] = useState<Kind>('update');
  const [audience, setAudience] = useState<Audience>('class');
  const [title, setTitle] = useState('');
  const [message, setMessage] = useState('');
  const [tagged, setTagged] = useState<Set<string>>(new Set());
  const [photos, setPhotos] = useState<PreparedImage[]>([]);
  const [requireAck, setRequireAck] = useState(false);
  const [noStudentsPictured, setNoStudentsPictured] = useState(false);
  const [sendLater, setSendLater] = useState(false);
  const [sendAt, setSendAt] = useState(() => defaultSendAt());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const classId = chosenClass ?? classes[0]?.id;
  const inClass = classStudents(students, classId);
  const taggedHere = inClass.filter((s) => tagged.has(s.id));
  const hasPhotos = photos.length > 0;
  const showUnpictured = audience === 'class' && hasPhotos && taggedHere.length === 0;
  const consent = checkMediaConsent(
    taggedHere.map((s) => ({ id: s.id, displayName: studentName(s), mediaConsent: s.media_consent })),
    audience,
    hasPhotos,
    showUnpictured && noStudentsPictured,
  );
  const disabled = !consent.ok || (audience === 'tagged' && taggedHere.length === 0);

  const toggle = (id: string) => {
    const next = new Set(tagged);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setTagged(next);
  };

  const addPhotos = async (files: FileList | null) => {
    setError(null);
    if (!files || files.length === 0) return;
    const prepared = await Promise.all(
      [...files].map(async (file) => {
        const url = URL.createObjectURL(file);
        try {
          return await prepareImage(url);
        } catch {
          return null;
        } finally {
          URL.revokeObjectURL(url);
        }
      }),
    );
    const readable = prepared.filter((p): p is PreparedImage => p !== null);
    const problems: string[] = [];
    if (readable.length < prepared.length)
      problems.push('Some files are not photos that can be shared and were left out.');
    const dropped = photos.length + readable.length - MAX_PHOTOS;
    if (dropped > 0) problems.push(photosLeftOut(dropped));
    setError(problems.length > 0 ? problems.join(' ') : null);
    setPhotos((current) => [...current, ...readable].slice(0, MAX_PHOTOS));
  };

  const submit = async () => {
    if (!orgId || !classId) return;
    setError(null);
    if (!consent.ok) return;
    const problem = submitProblem(message, photos.length, sendLater, sendAt, Date.now());
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    try {
      const media: MediaEntry[] = [];
      for (const photo of photos) {
        const path = await uploadPostImage(orgId, classId, photo);
        media.push({ path, mime: 'image/jpeg', width: photo.width, height: photo.height });
      }
      await createPost.mutateAsync({
        classId,
        kind,
        body: message.trim(),
        // A title typed under another kind stays in the form but is hidden under this one, so it is not sent.
        title: kind === 'update' ? null : title.trim() || null,
        audience,
        taggedStudentIds: taggedHere.map((s) => s.id),
        media,
        requireAck,
        noStudentsPictured: showUnpictured ? noStudentsPictured : false,
        publishAt: sendLater ? sendAt : null,
      });
      void navigate(-1);
    } catch (failure) {
      setError(friendlyError(failure));
    } finally {
      setBusy(false);
    }
  };

  const names = consent.blocked.map((b) => b.displayName);
  return (
    <Screen panel>
      <ModalHeader title="New update" />
      {error && <Banner tone="danger" title={error} />}
      {classes.length > 1 && (
        <SegmentedControl
          label="Class"
          options={classes.map((c) => ({ value: c.id, label: c.name }))}
          value={classId ?? ''}
          onChange={setChosenClass}
        />
      )}
      <SegmentedControl label="Type of post" options={KINDS} value={kind} onChange={setKind} />
      <Field label="Who should see it?">
        <SegmentedControl label="Audience" options={AUDIENCES} value={audience} onChange={setAudience} />
      </Field>
      {kind !== 'update' && (
        <TextField label="Title (optional)" value={title} onChangeText={setTitle} maxLength={140} />
      )}
      <TextField
        label="Message"
        multiline
        hint="Families see it in their language when translation is available."
        placeholder={
          kind === 'daily_report' ? 'How was the day? Mood, meals, activities, wins…' : 'What’s happening in class?'
        }
        value={message}
        onChangeText={setMessage}
      />
      <Field label="Photos">
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {photos.map((photo, index) => (
            <div key={photo.uri} style={{ position: 'relative', width: 88, height: 88 }}>
              <img
                src={photo.uri}
                alt={`Photo ${index + 1}`}
                style={{ width: 88, height: 88, objectFit: 'cover', borderRadius: 12 }}
              />
              <div style={{ position: 'absolute', top: -6, insetInlineEnd: -6 }}>
                <IconButton
                  icon={<X size={16} />}
                  label={`Remove photo ${index + 1}`}
                  tone="outline"
                  onPress={() => setPhotos(photos.filter((_, i) => i !== index))}
                />
              </div>
            </div>
          ))}
        </div>
        <div>
          <Button
            label="Add photos"
            variant="secondary"
            icon={<ImagePlus size={18} />}
            onPress={() => picker.current?.click()}
          />
        </div>
        <input
          ref={picker}
          type="file"
          accept="image/*"
          multiple
          hidden
          aria-hidden
          tabIndex={-1}
          onChange={(event) => {
            const files = event.currentTarget.files;
            void addPhotos(files).finally(() => {
              if (picker.current) picker.current.value = '';
            });
          }}
        />
        <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
          <Lock size={14} color={colors.textMuted} aria-hidden />
          <Text variant="small" color="textMuted">
            Location data is removed from photos. Only families you choose can see them.
          </Text>
        </div>
      </Field>
      <Field label={tagFieldLabel(audience, hasPhotos)}>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          {inClass.map((s) => {
            const name = studentName(s);
            const noConsent = s.media_consent !== 'granted';
            return (
              <Chip
                key={s.id}
                role="checkbox"
                label={name}
                selected={tagged.has(s.id)}
                accessibilityLabel={noConsent ? `${name}, no photo consent` : name}
                trailing={
                  noConsent ? (
                    <span style={{ color: colors.warning, fontSize: 13 }}>· no photo consent</span>
                  ) : undefined
                }
                onPress={() => toggle(s.id)}
              />
            );
          })}
        </div>
      </Field>
      {showUnpictured && (
        <SwitchRow
          title="No student can be recognized in these photos"
          description="Otherwise, tag every student shown so Velmora can check their photo consent."
          value={noStudentsPictured}
          onValueChange={setNoStudentsPictured}
        />
      )}
      {consent.reason === 'no_consent' && (
        <Banner
          tone="warning"
          title="Can’t share these photos with the whole class"
          body={consentBannerBody('no_consent', names)}
          action={
            <Button
              label="Send privately instead"
              size="sm"
              variant="secondary"
              onPress={() => setAudience('tagged')}
            />
          }
        />
      )}
      {consent.reason === 'shared_photos' && (
        <Banner
          tone="warning"
          title="Every tagged family sees all of these photos"
          body={consentBannerBody('shared_photos', names)}
        />
      )}
      <SwitchRow
        title="Ask families to confirm they read it"
        description="You’ll see who has acknowledged."
        accessibilityLabel="Require acknowledgement"
        value={requireAck}
        onValueChange={setRequireAck}
      />
      <SwitchRow
        title="Send later"
        description="Write it now; families get it, and a notification, at the time you pick."
        value={sendLater}
        onValueChange={setSendLater}
      />
      {sendLater && <DateTimeField label="Send at" value={sendAt} onChange={setSendAt} minimumDate={startOfToday()} />}
      <Button
        label={submitLabel(sendLater, longTime(sendAt), audience, taggedHere.length)}
        size="lg"
        fullWidth
        disabled={disabled}
        loading={busy}
        onPress={() => void submit()}
      />
    </Screen>
  );
}

function startOfToday(): Date {
  const today = new Date();
  today.setHours(0, 0, 0, 0);
  return today;
}
