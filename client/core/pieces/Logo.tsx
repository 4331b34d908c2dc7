// The drawing itself, served as a file of its own (a few hundred bytes, sharp at any size).
import LOGO_SRC from '../../assets/logo-source.svg?no-inline';

/** The application icon; decorative, since the product name always stands beside it. */
export function Logo({ size }: { size: number }) {
  return (
    <img
      src={LOGO_SRC}
      alt=""
      aria-hidden="true"
      width={size}
      height={size}
      style={{ width: size, height: size, borderRadius: 0.26 * size, flexShrink: 0, display: 'block' }}
    />
  );
}
