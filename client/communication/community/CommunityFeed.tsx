import { useState } from 'react';
import { useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useMe } from '../../core/identity';
import { shortTime } from '../../core/i18n';
import { Plus, Search } from '../../core/pieces';
import { Badge, Banner, Button, Card, EmptyState, PressableCard, SkeletonList, TextField } from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { Chips } from '../../marketplace';
import { useCommunityPosts } from './communityData';
import { AUDIENCE_LABELS, filterChoices, kindLabel, replyCount, replyWord } from './communityRules';
import type { AudienceFilter, CommunityPost } from './communityTypes';

// The community's texts are shown as written.

/** The community board: a filterable, searchable list of posts. */
export function CommunityFeed() {
  const navigate = useNavigate();
  const staff = useMe().data?.isStaff ?? false;
  const [audience, setAudience] = useState<AudienceFilter>('all');
  const [search, setSearch] = useState('');
  const posts = useCommunityPosts({ audience, search });

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <Card tone="muted" padding="lg">
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          Ask questions and share what’s worked. Never post a student’s name, photo or details. Velmora blocks the names
          of students you work with, and moderators review anything reported.
        </p>
      </Card>
      <div
        style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'flex-end', justifyContent: 'space-between', gap: 12 }}
      >
        <Chips
          label="Show"
          options={filterChoices(staff)}
          value={audience}
          onChange={(value) => setAudience(value as AudienceFilter)}
        />
        <Button size="sm" label="New post" icon={<Plus size={16} />} onPress={() => void navigate('/community/new')} />
      </div>
      <TextField
        label="Search posts"
        placeholder="Transitions, IEP meetings, AAC"
        value={search}
        onChangeText={setSearch}
        type="search"
        right={<Search size={20} aria-hidden="true" />}
      />
      {posts.isPending && <SkeletonList rows={3} avatar={false} />}
      {posts.error && <Banner tone="danger" title={friendlyError(posts.error)} />}
      {posts.data && posts.data.length === 0 && (
        <EmptyState
          title="No posts yet"
          body="Start the conversation with a question or something that’s worked for you."
        />
      )}
      {posts.data?.map((post) => (
        <PostCard key={post.id} post={post} onPress={() => void navigate(`/community/${post.id}`)} />
      ))}
    </div>
  );
}

function PostCard({ post, onPress }: { post: CommunityPost; onPress: () => void }) {
  const count = replyCount(post);
  const badge = post.audience !== 'everyone' ? AUDIENCE_LABELS[post.audience] : null;
  const caption = `${post.author_name} · ${kindLabel(post.author_kind)} · ${shortTime(post.created_at)} · ${count} ${replyWord(count)}`;
  // The name holds every text the card shows, in its order (the caption names author and replies),
  // so what a speech user reads off the card is part of its name.
  const label = [post.title, badge, post.body, caption].filter(Boolean).join(', ');
  return (
    <PressableCard onPress={onPress} accessibilityLabel={label} padding="lg">
      <div style={{ display: 'flex', alignItems: 'flex-start', gap: 8 }}>
        <span {...USER_TEXT} style={{ flex: 1, ...textStyle('heading', 'text') }}>
          {post.title}
        </span>{' '}
        {badge && <Badge label={badge} />}
      </div>{' '}
      <span
        {...USER_TEXT}
        style={{
          ...textStyle('small', 'textMuted'),
          display: '-webkit-box',
          WebkitLineClamp: 2,
          WebkitBoxOrient: 'vertical',
          overflow: 'hidden',
        }}
      >
        {post.body}
      </span>{' '}
      <span style={textStyle('caption', 'textSubtle')}>{caption}</span>
    </PressableCard>
  );
}
