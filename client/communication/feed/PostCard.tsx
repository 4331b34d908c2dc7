import { useAuth } from '../../core/identity';
import { shortTime, useI18n } from '../../core/i18n';
import { Check, Eye, Megaphone, Star, TriangleAlert } from '../../core/pieces';
import { Avatar, Badge, Button, Card, Chip, Text } from '../../core/ui';
import { useTheme } from '../../core/theme/ThemeProvider';
import { postBadge, postTranslation, reactionChips, type KindIcon } from './feedRules';
import { PhotoGrid } from './PhotoGrid';
import { useAcknowledgePost, useToggleReaction } from './postOperations';
import { TranslatedText } from './TranslatedText';
import type { FeedPost, PostReach } from './types';
import { useOnDemandTranslation } from './useOnDemandTranslation';

function KindGlyph({ icon }: { icon: KindIcon }) {
  if (icon === 'megaphone') return <Megaphone size={14} aria-hidden />;
  if (icon === 'warning') return <TriangleAlert size={14} aria-hidden />;
  if (icon === 'star') return <Star size={14} aria-hidden />;
  return null;
}

export interface PostCardProps {
  post: FeedPost;
  readerLanguage: string;
  isStaff: boolean;
  reach?: PostReach;
}

/** One update of the feed: author, class, text in the reader's language, photos, responses. */
export function PostCard({ post, readerLanguage, isStaff, reach }: PostCardProps) {
  const { tr, trn } = useI18n();
  const { colors } = useTheme();
  const userId = useAuth().session?.user.id;
  const stored = postTranslation(post, readerLanguage, undefined);
  const fetched = useOnDemandTranslation({ postId: post.id }, readerLanguage, stored.fetch).data;
  const translation = postTranslation(post, readerLanguage, fetched);
  const badge = postBadge(post.kind, post.audience, isStaff);
  const author = post.author?.full_name || tr('Teacher');
  const acknowledge = useAcknowledgePost();
  const react = useToggleReaction();
  const acknowledged = post.post_acknowledgements.some((a) => a.user_id === userId);
  const titleShown = translation.title;

  return (
    <article aria-label={titleShown ?? author}>
      <Card style={post.kind === 'urgent' ? { border: `2px solid ${colors.danger}` } : undefined}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
            <Avatar name={author} size={44} />
            <div style={{ flex: 1, minWidth: 0 }}>
              <Text variant="bodyStrong" userText>
                {author}
              </Text>
              <Text variant="small" color="textMuted" userText>
                {`${post.classes?.name ?? ''} · ${shortTime(post.published_at)}`}
              </Text>
            </div>
            <Badge label={tr(badge.label)} tone={badge.tone} icon={<KindGlyph icon={badge.icon} />} />
          </div>
          {titleShown && (
            <Text variant="title" lang={titleShown === post.title ? post.source_language : readerLanguage} userText>
              {titleShown}
            </Text>
          )}
          {post.body !== '' && (
            <TranslatedText
              text={post.body}
              sourceLanguage={post.source_language}
              translations={translation.known}
              readerLanguage={readerLanguage}
            />
          )}
          {post.post_media.length > 0 && <PhotoGrid media={post.post_media} />}
          {post.require_ack &&
            (isStaff ? (
              <div style={{ display: 'flex' }}>
                <Badge
                  label={trn(
                    '{count} family has acknowledged',
                    '{count} families have acknowledged',
                    post.post_acknowledgements.length,
                    {
                      count: post.post_acknowledgements.length,
                    },
                  )}
                  icon={<Check size={14} aria-hidden />}
                />
              </div>
            ) : acknowledged ? (
              <div style={{ display: 'flex' }}>
                <Badge label={tr('You acknowledged this')} tone="success" icon={<Check size={14} aria-hidden />} />
              </div>
            ) : (
              <Button
                label={tr('I’ve read this')}
                variant="secondary"
                icon={<Check size={18} />}
                loading={acknowledge.isPending}
                onPress={() => acknowledge.mutate(post.id)}
              />
            ))}
          {isStaff && reach && reach.families > 0 && (
            <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
              <Eye size={16} color={colors.textMuted} aria-hidden />
              <Text variant="small" color="textMuted">
                {trn('Seen by {seen} of {count} family', 'Seen by {seen} of {count} families', reach.families, {
                  seen: reach.seen,
                  count: reach.families,
                })}
              </Text>
            </div>
          )}
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            {reactionChips(post, userId, isStaff).map((chip) => (
              <Chip
                key={chip.emoji}
                role="checkbox"
                selected={chip.active}
                leading={<span aria-hidden>{chip.emoji}</span>}
                label={chip.count > 0 ? String(chip.count) : ''}
                accessibilityLabel={
                  tr('React {emoji}', { emoji: chip.emoji }) + (chip.count > 0 ? `, ${chip.count}` : '')
                }
                onPress={() => react.mutate({ postId: post.id, emoji: chip.emoji, active: chip.active })}
              />
            ))}
          </div>
        </div>
      </Card>
    </article>
  );
}
