import { useState } from 'react';
import { useCreatePost } from '../../communication';
import { friendlyError } from '../../core/connection';
import { shortDate, studentName } from '../../core/i18n';
import { Star } from '../../core/pieces';
import { Avatar, Badge, Banner, Button, Card, Chip, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { chipLabel, noteDue, noteTemplates, reachName } from './reachRules';
import type { ReachRow } from './reachTypes';

/** One student on the positive-notes screen; when open, the note and its templates. */
export function NoteRow({
  row,
  now,
  classId,
  open,
  sent,
  onToggle,
  onSent,
}: {
  row: ReachRow;
  now: number;
  classId: string | null;
  open: boolean;
  sent: boolean;
  onToggle: () => void;
  onSent: () => void;
}) {
  const name = reachName(row);
  const first = studentName(row);
  const joined = row.family_members > 0;
  const [note, setNote] = useState('');
  const createPost = useCreatePost();
  const trimmed = note.trim();

  const send = () => {
    if (!classId || !trimmed) return;
    createPost.mutate(
      {
        classId,
        kind: 'praise',
        body: trimmed,
        title: null,
        audience: 'tagged',
        taggedStudentIds: [row.student_id],
        media: [],
        requireAck: false,
        publishAt: null,
      },
      {
        onSuccess: () => {
          setNote('');
          onSent();
        },
      },
    );
  };

  return (
    <Card>
      <div style={{ display: 'flex', gap: 16, alignItems: 'center', flexWrap: 'wrap' }}>
        <Avatar name={`${row.first_name} ${row.last_name}`} size={44} />
        <div style={{ flex: '1 1 200px', minWidth: 0 }}>
          <h2 style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>{name}</h2>
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
            {row.last_positive_note
              ? `Last note ${shortDate(row.last_positive_note)} · ${row.positive_notes} this year`
              : 'No positive note yet'}
          </p>
        </div>
        <div style={{ display: 'flex', gap: 8, alignItems: 'center', flexWrap: 'wrap' }}>
          {sent ? (
            <Badge label="Sent" tone="success" />
          ) : !joined ? (
            <Badge label="No family has joined yet" />
          ) : (
            <>
              {noteDue(row, now) && <Badge label="Due" tone="warning" />}
              <Button
                variant={open ? 'ghost' : 'secondary'}
                size="sm"
                label={open ? 'Close' : 'Write a note'}
                accessibilityLabel={open ? `Close note to ${first}’s family` : `Write a note to ${first}’s family`}
                expanded={open}
                onPress={onToggle}
              />
            </>
          )}
        </div>
      </div>
      {open && joined && !sent && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12, marginTop: 16 }}>
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            {noteTemplates(first).map((text) => (
              <Chip
                key={text}
                role="button"
                label={chipLabel(text)}
                accessibilityLabel={text}
                selected={note === text}
                onPress={() => setNote(text)}
              />
            ))}
          </div>
          <TextField
            multiline
            label={`Note to ${first}’s family`}
            placeholder={`What did ${first} do well?`}
            hint="Only this family sees it. Velmora translates it into their language."
            value={note}
            onChangeText={setNote}
          />
          {createPost.isError && <Banner tone="danger" title={friendlyError(createPost.error)} />}
          {!classId && <Banner tone="warning" title={`${first} isn’t in a class you teach.`} />}
          <div>
            <Button
              label="Send note"
              icon={<Star size={18} />}
              disabled={!trimmed || !classId}
              loading={createPost.isPending}
              onPress={send}
            />
          </div>
        </div>
      )}
    </Card>
  );
}
