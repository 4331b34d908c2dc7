import { useState } from 'react';
import { useNavigate } from 'react-router';
import { can, useMe } from '../../core/identity';
import { useI18n } from '../../core/i18n';
import { LoadError, RefreshButton } from '../../core/pieces';
import { Button, Chip, EmptyState, PageHeader, Screen, SkeletonCards } from '../../core/ui';
import { useIsWide } from '../../core/theme/interaction';
import { TwoStepReminder } from '../../students';
import { ScheduledCard } from '../composer/ScheduledCard';
import { feedClasses, greeting } from './feedRules';
import { ClassroomToolsCard, MessagesCard, StudentsCard } from './HomeCards';
import { PostCard } from './PostCard';
import { useMarkPostsSeen, usePostReach } from './postOperations';
import { useFeed } from './useFeed';

/** "/": the class updates of the active workspace, newest first. */
export function HomeScreen() {
  const { tr, lang } = useI18n();
  const navigate = useNavigate();
  const meQuery = useMe();
  const me = meQuery.data;
  const orgId = me?.active?.org_id;
  const isStaff = !!me?.isStaff;
  const poster = can(me?.role ?? null, 'post.create');
  const wide = useIsWide();
  const feed = useFeed(orgId);
  const posts = feed.data ?? [];
  const ids = posts.map((p) => p.id);
  const [chosen, setChosen] = useState<string | null>(null);
  useMarkPostsSeen(ids, !!me && !isStaff);
  const reach = usePostReach(ids, isStaff).data;

  const classes = feedClasses(posts);
  const filter = classes.length > 1 && classes.some((c) => c.id === chosen) ? chosen : null;
  const visible = filter ? posts.filter((p) => p.class_id === filter) : posts;
  const hello = greeting(new Date().getHours(), me?.profile.full_name);

  const column = (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16, flex: 1, minWidth: 0 }}>
      {classes.length > 1 && (
        <div role="radiogroup" aria-label={tr('Class')} style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <Chip label={tr('All classes')} selected={filter === null} onPress={() => setChosen(null)} />
          {classes.map((c) => (
            <Chip key={c.id} label={c.name} selected={filter === c.id} onPress={() => setChosen(c.id)} />
          ))}
        </div>
      )}
      <TwoStepReminder />
      {poster && <ScheduledCard orgId={orgId} />}
      {feed.isLoading || (!me && meQuery.isLoading) ? (
        <SkeletonCards />
      ) : feed.isError ? (
        <LoadError error={feed.error} onRetry={() => feed.refetch()} />
      ) : visible.length > 0 ? (
        visible.map((post) => (
          <PostCard key={post.id} post={post} readerLanguage={lang} isStaff={isStaff} reach={reach?.[post.id]} />
        ))
      ) : poster ? (
        <EmptyState
          title={tr('Share your first update')}
          body={tr(
            'Post photos and announcements to every family at once, or send a private daily update to just one family.',
          )}
          action={<Button label={tr('Post an update')} onPress={() => void navigate('/post/new')} />}
        />
      ) : (
        <EmptyState
          title={tr('No updates yet')}
          body={tr('When your child’s teacher shares photos or news, it will show up here.')}
        />
      )}
    </div>
  );

  return (
    <Screen maxWidth={1120}>
      <PageHeader
        eyebrow={tr(hello.text, hello.name ? { name: hello.name } : undefined)}
        title={tr('Class updates')}
        actions={<RefreshButton onRefresh={() => feed.refetch()} />}
      />
      {wide ? (
        <div style={{ display: 'flex', gap: 24, alignItems: 'flex-start' }}>
          {column}
          <aside style={{ width: 340, flexShrink: 0, display: 'flex', flexDirection: 'column', gap: 16 }}>
            <MessagesCard orgId={orgId} />
            {poster && <ClassroomToolsCard />}
            {isStaff && <StudentsCard orgId={orgId} />}
          </aside>
        </div>
      ) : (
        column
      )}
    </Screen>
  );
}
