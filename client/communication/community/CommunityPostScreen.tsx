import { useState } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useAuth } from '../../core/identity';
import { longTime, shortTime } from '../../core/i18n';
import { BackButton, LoadingScreen } from '../../core/pieces';
import { Badge, Banner, Button, Card, Divider, Screen, TextField } from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { ReportButton } from '../../marketplace';
import {
  useAddComment,
  useCommunityPost,
  useDeleteComment,
  useDeleteCommunityPost,
  useSetMuted,
} from './communityData';
import { AUDIENCE_LABELS, isPostId, kindLabel, replyWord } from './communityRules';
import type { CommunityComment, CommunityPost } from './communityTypes';

// The community's texts are shown as written.

/** "/community/:id": a post with its replies. */
export function CommunityPostScreen() {
  const { id } = useParams();
  const valid = isPostId(id);
  const detail = useCommunityPost(valid ? id : undefined);

  if (valid && detail.isPending) return <LoadingScreen fallback="/market" />;
  const post = valid ? detail.data?.post : null;
  if (!post || post.status !== 'published') return <Unavailable />;
  return <PostView post={post} comments={detail.data?.comments ?? []} />;
}

/** Back where the user came from, else to the community list. */
function useLeave() {
  const navigate = useNavigate();
  const location = useLocation();
  return () =>
    location.key !== 'default' ? void navigate(-1) : void navigate('/market?tab=community', { replace: true });
}

function Unavailable() {
  const leave = useLeave();
  return (
    <Screen>
      <Banner
        tone="info"
        title="This post isn’t available"
        body="It may have been deleted or removed by a moderator."
      />
      <div>
        <Button variant="secondary" label="Back to the community" onPress={leave} />
      </div>
    </Screen>
  );
}

function Byline({ name, kind, when }: { name: string; kind: string; when: string }) {
  return (
    <span style={textStyle('small', 'textMuted')}>
      {name} · {kindLabel(kind)} · {when}
    </span>
  );
}

function PostView({ post, comments }: { post: CommunityPost; comments: CommunityComment[] }) {
  const userId = useAuth().user?.id;
  const leave = useLeave();
  const remove = useDeleteCommunityPost();
  const mute = useSetMuted();
  const [confirming, setConfirming] = useState(false);
  const mine = post.author_id === userId;

  return (
    <Screen>
      <div style={{ alignSelf: 'flex-start', marginInlineStart: -8 }}>
        <BackButton fallback="/market?tab=community" />
      </div>
      {post.audience !== 'everyone' && <Badge label={AUDIENCE_LABELS[post.audience]} />}
      <h1 {...USER_TEXT} style={{ margin: 0, ...textStyle('display', 'text') }}>
        {post.title}
      </h1>
      <Byline name={post.author_name} kind={post.author_kind} when={longTime(post.created_at)} />
      <p {...USER_TEXT} style={{ margin: 0, whiteSpace: 'pre-wrap', ...textStyle('body', 'text') }}>
        {post.body}
      </p>

      {mine && !confirming && (
        <div>
          <Button variant="ghost" label="Delete post" onPress={() => setConfirming(true)} />
        </div>
      )}
      {mine && confirming && (
        <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8 }}>
          <span style={textStyle('bodyStrong', 'text')}>Delete this post and its replies?</span>
          <Button
            variant="danger"
            label="Yes, delete"
            loading={remove.isPending}
            onPress={() => remove.mutate(post.id, { onSuccess: leave })}
          />
          <Button variant="ghost" label="Keep it" onPress={() => setConfirming(false)} />
        </div>
      )}
      {remove.error && <Banner tone="danger" title={friendlyError(remove.error)} />}
      {!mine && (
        <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'flex-start', gap: 8 }}>
          <ReportButton targetType="community_post" targetId={post.id} what="post" />
          <Button
            variant="ghost"
            label={`Hide posts from ${post.author_name}`}
            loading={mute.isPending}
            onPress={() => mute.mutate({ userId: post.author_id, muted: true }, { onSuccess: leave })}
          />
        </div>
      )}

      <Divider />
      <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>
        {comments.length} {replyWord(comments.length)}
      </h2>
      {comments.map((comment) => (
        <Reply key={comment.id} comment={comment} mine={comment.author_id === userId} />
      ))}
      <ReplyForm postId={post.id} />
    </Screen>
  );
}

function Reply({ comment, mine }: { comment: CommunityComment; mine: boolean }) {
  const remove = useDeleteComment();
  return (
    <Card padding="lg">
      <Byline name={comment.author_name} kind={comment.author_kind} when={shortTime(comment.created_at)} />
      <p {...USER_TEXT} style={{ margin: 0, whiteSpace: 'pre-wrap', ...textStyle('body', 'text') }}>
        {comment.body}
      </p>
      {remove.error && <Banner tone="danger" title={friendlyError(remove.error)} />}
      <div>
        {mine ? (
          <Button
            variant="ghost"
            size="sm"
            label="Delete reply"
            loading={remove.isPending}
            onPress={() => remove.mutate(comment.id)}
          />
        ) : (
          <ReportButton targetType="community_comment" targetId={comment.id} what="reply" />
        )}
      </div>
    </Card>
  );
}

function ReplyForm({ postId }: { postId: string }) {
  const add = useAddComment();
  const [text, setText] = useState('');
  return (
    <Card tone="muted" padding="lg">
      <TextField
        label="Your reply"
        multiline
        rows={4}
        maxLength={4000}
        hint="Don’t include student names or details."
        value={text}
        onChangeText={setText}
      />
      {add.error && <Banner tone="danger" title={friendlyError(add.error)} />}
      <div>
        <Button
          size="sm"
          label="Post reply"
          disabled={!text.trim()}
          loading={add.isPending}
          onPress={() => add.mutate({ postId, body: text }, { onSuccess: () => setText('') })}
        />
      </div>
    </Card>
  );
}
