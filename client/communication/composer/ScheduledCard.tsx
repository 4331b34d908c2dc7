import { useState } from 'react';
import { friendlyError } from '../../core/connection';
import { longTime } from '../../core/i18n';
import { Clock } from '../../core/pieces';
import { Banner, Button, Card, CardHeader, ListRow } from '../../core/ui';
import { useCancelScheduledPost, useScheduledPosts } from './postWrites';

// Shown as written, in English, like the composer.

/** The author's updates waiting for their time, each with a way to cancel it. */
export function ScheduledCard({ orgId }: { orgId: string | undefined }) {
  const scheduled = useScheduledPosts(orgId).data ?? [];
  const cancel = useCancelScheduledPost();
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  if (scheduled.length === 0) return null;
  const onCancel = (id: string) => {
    setBusy(id);
    setFailure(null);
    cancel.mutate(id, {
      onError: (error) => setFailure(friendlyError(error)),
      onSettled: () => setBusy(null),
    });
  };
  return (
    <Card>
      <CardHeader title="Scheduled" icon={<Clock size={20} aria-hidden />} />
      {failure && <Banner tone="danger" title={failure} />}
      {scheduled.map((post) => {
        const when = longTime(post.published_at);
        return (
          <ListRow
            key={post.id}
            title={post.title || post.body || 'Photo update'}
            userText={['title']}
            subtitle={`${when} · ${post.classes?.name ?? ''}${post.audience === 'tagged' ? ' · Selected families' : ''}`}
            right={
              <Button
                label="Cancel"
                size="sm"
                variant="secondary"
                loading={busy === post.id}
                accessibilityLabel={`Cancel the update scheduled for ${when}`}
                onPress={() => onCancel(post.id)}
              />
            }
          />
        );
      })}
    </Card>
  );
}
