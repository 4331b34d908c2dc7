const LOGO_SRC = `${import.meta.env.BASE_URL}logo.png`;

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
