import { Store } from '../../core/pieces';
import { cssColor } from '../../core/ui/textStyle';
import { listingCoverUrl } from '../data/listings';

/** A listing's cover image, or a store mark in its place; decoration only. */
export function Cover({
  path,
  height = 140,
  radius = 10,
  width,
}: {
  path: string | null | undefined;
  height?: number;
  radius?: number;
  width?: number;
}) {
  const url = listingCoverUrl(path);
  const box = { width: width ?? '100%', height, borderRadius: radius, flexShrink: 0 } as const;
  if (url) {
    return (
      <img
        src={url}
        alt=""
        loading="lazy"
        decoding="async"
        aria-hidden="true"
        style={{ ...box, objectFit: 'cover', display: 'block', background: cssColor('surfaceMuted') }}
      />
    );
  }
  return (
    <div
      aria-hidden="true"
      style={{ ...box, display: 'flex', alignItems: 'center', justifyContent: 'center', background: cssColor('primarySoft') }}
    >
      <Store size={Math.min(36, height / 3)} color={cssColor('primary')} />
    </div>
  );
}
