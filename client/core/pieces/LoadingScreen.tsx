import { Screen } from '../ui/Screen';
import { SkeletonCards } from '../ui/Skeleton';
import { BackButton } from './Navigation';

/** What a detail screen shows while its data loads. */
export function LoadingScreen({ fallback }: { fallback?: string }) {
  return (
    <Screen edges={['top', 'bottom']}>
      {fallback && (
        <div style={{ alignSelf: 'flex-start', marginInlineStart: -8 }}>
          <BackButton fallback={fallback} />
        </div>
      )}
      <SkeletonCards count={2} media={false} />
    </Screen>
  );
}
