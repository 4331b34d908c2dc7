import { useI18n } from '../../core/i18n';
import { useTheme } from '../../core/theme/ThemeProvider';
import type { PostMedia } from './types';
import { useSignedUrls } from './useSignedUrls';

/** Up to four photos of a post; the fourth says how many more there are. */
export function PhotoGrid({ media }: { media: PostMedia[] }) {
  const { tr } = useI18n();
  const { colors } = useTheme();
  const sorted = [...media].sort((a, b) => a.position - b.position);
  const urls = useSignedUrls(
    'post-media',
    sorted.map((m) => m.storage_path),
  ).data;
  const shown = sorted.slice(0, 4);
  const single = sorted.length === 1;
  const hidden = sorted.length - shown.length;
  return (
    <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
      {shown.map((photo, index) => {
        const url = urls?.[photo.storage_path];
        return (
          <div
            key={photo.storage_path}
            style={{
              position: 'relative',
              // Two tiles and the gap between them always fit in one row, however narrow the card.
              width: single ? '100%' : 'min(48.9%, calc(50% - 4px))',
              aspectRatio: single ? '4 / 3' : '1 / 1',
              borderRadius: 12,
              overflow: 'hidden',
              background: colors.surfaceMuted,
            }}
          >
            {url && (
              <img
                src={url}
                alt={tr('Classroom photo')}
                loading="lazy"
                decoding="async"
                style={{ width: '100%', height: '100%', objectFit: 'cover', animation: 'velmora-fade 150ms ease-in' }}
              />
            )}
            {index === 3 && hidden > 0 && (
              <div
                style={{
                  position: 'absolute',
                  inset: 0,
                  background: 'rgba(0, 0, 0, 0.55)',
                  display: 'flex',
                  alignItems: 'center',
                  justifyContent: 'center',
                  color: '#FFFFFF',
                  fontSize: 24,
                  fontWeight: 600,
                }}
              >
                {`+${hidden}`}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
