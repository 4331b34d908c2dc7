import { useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useMe } from '../../core/identity';
import { ModalHeader } from '../../core/pieces';
import { Banner, Button, Screen, TextField } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { Chips } from '../../marketplace';
import { useCreateCommunityPost } from './communityData';
import { AUDIENCE_LABELS, audienceChoices, canPost } from './communityRules';
import type { Audience } from './communityTypes';

// The community's texts are shown as written.

/** "/community/new": a new community post. */
export function NewCommunityPostScreen() {
  const navigate = useNavigate();
  const location = useLocation();
  const staff = useMe().data?.isStaff ?? false;
  const create = useCreateCommunityPost();
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [audience, setAudience] = useState<Audience>('everyone');
  const close = () => (location.key !== 'default' ? void navigate(-1) : void navigate('/market', { replace: true }));

  const send = () =>
    create.mutate(
      { title, body, audience, tags: [] },
      { onSuccess: (id) => void navigate(`/community/${id}`, { replace: true }) },
    );

  return (
    <Screen panel edges={['top', 'bottom']}>
      <ModalHeader title="New post" onClose={close} />
      <Banner
        tone="sensitive"
        title="Keep students anonymous"
        body="Don’t include names, initials, photos, schools or details that could identify a student. Velmora blocks the names of students you work with."
      />
      {create.error && <Banner tone="danger" title={friendlyError(create.error)} />}
      <TextField
        label="Title"
        maxLength={160}
        placeholder="How do you prepare for a first IEP meeting?"
        value={title}
        onChangeText={setTitle}
      />
      <TextField label="Post" multiline rows={8} maxLength={10000} value={body} onChangeText={setBody} />
      <Chips
        label="Who is this for?"
        options={audienceChoices(staff).map((value) => ({ value, label: AUDIENCE_LABELS[value] }))}
        value={audience}
        onChange={(value) => setAudience(value as Audience)}
      />
      {audience === 'teachers' && (
        <p style={{ margin: 0, ...textStyle('caption', 'textSubtle') }}>Only educators can see educator-only posts.</p>
      )}
      <div>
        <Button size="lg" label="Post" disabled={!canPost(title, body)} loading={create.isPending} onPress={send} />
      </div>
    </Screen>
  );
}
