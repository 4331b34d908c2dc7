import { Fragment, useEffect, useState } from 'react';
import { friendlyError } from '../../core/connection';
import { shortDate, useI18n } from '../../core/i18n';
import { Banner, Button, Card, Divider, TextField } from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { ReportButton } from '../moderation/ReportButton';
import { Stars } from '../shared/Stars';
import type { Review } from '../shared/types';
import { useDeleteReview, useSaveReview } from './reviewData';
import { StarInput } from './StarInput';

/** The listing screen's reviews: the buyer's form, then every review, newest first. */
export function ReviewsSection({
  listingId,
  reviews,
  canReview,
  userId,
}: {
  listingId: string;
  reviews: Review[];
  canReview: boolean;
  userId: string | undefined;
}) {
  const { tr } = useI18n();
  const mine = reviews.find((review) => review.buyer_id === userId) ?? null;
  const [editing, setEditing] = useState(false);
  const remove = useDeleteReview();

  return (
    <section style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>{tr('Reviews')}</h2>
      {reviews.length === 0 && !canReview && (
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>{tr('No reviews yet.')}</p>
      )}
      {canReview && (!mine || editing) && (
        <ReviewForm listingId={listingId} mine={mine} editing={editing} onDone={() => setEditing(false)} />
      )}
      {reviews.map((review, index) => (
        <Fragment key={review.id}>
          {index > 0 && <Divider />}
          <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
            <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8 }}>
              <Stars value={review.rating} />
              <span {...USER_TEXT} style={textStyle('smallStrong', 'text')}>
                {review.author_name}
              </span>
              <span style={textStyle('caption', 'textSubtle')}>{shortDate(review.created_at)}</span>
            </div>
            {review.body && (
              <p {...USER_TEXT} style={{ margin: 0, whiteSpace: 'pre-wrap', ...textStyle('small', 'text') }}>
                {review.body}
              </p>
            )}
            {review.buyer_id === userId ? (
              <div style={{ display: 'flex', gap: 8 }}>
                <Button variant="ghost" size="sm" label={tr('Edit')} onPress={() => setEditing(true)} />
                <Button
                  variant="ghost"
                  size="sm"
                  label={tr('Delete')}
                  loading={remove.isPending}
                  onPress={() =>
                    remove.mutate({ listingId, buyerId: review.buyer_id }, { onSuccess: () => setEditing(false) })
                  }
                />
              </div>
            ) : (
              <ReportButton targetType="review" targetId={review.id} what="review" />
            )}
          </div>
        </Fragment>
      ))}
    </section>
  );
}

function ReviewForm({
  listingId,
  mine,
  editing,
  onDone,
}: {
  listingId: string;
  mine: Review | null;
  editing: boolean;
  onDone: () => void;
}) {
  const { tr } = useI18n();
  const save = useSaveReview();
  const [rating, setRating] = useState(mine?.rating ?? 0);
  const [body, setBody] = useState(mine?.body ?? '');

  // The form starts again from the saved review whenever that changes.
  useEffect(() => {
    setRating(mine?.rating ?? 0);
    setBody(mine?.body ?? '');
  }, [mine?.rating, mine?.body]);

  return (
    <Card tone="muted" padding="lg">
      <span style={textStyle('bodyStrong', 'text')}>
        {mine ? tr('Edit your review') : tr('How did it work for you?')}
      </span>
      <StarInput value={rating} onChange={setRating} />
      <TextField
        label={tr('Review (optional)')}
        multiline
        maxLength={2000}
        hint={tr('Don’t include student names or details.')}
        value={body}
        onChangeText={setBody}
      />
      {save.error && <Banner tone="danger" title={tr(friendlyError(save.error))} />}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button
          size="sm"
          label={tr('Post review')}
          disabled={rating < 1}
          loading={save.isPending}
          onPress={() => save.mutate({ listingId, rating, body, existing: !!mine }, { onSuccess: onDone })}
        />
        {editing && <Button variant="ghost" size="sm" label={tr('Cancel')} onPress={onDone} />}
      </div>
    </Card>
  );
}
