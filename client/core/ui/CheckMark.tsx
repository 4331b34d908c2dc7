/** The kit's check mark: an L of two strokes, turned 45°, in the given colour. */
export function CheckMark({ color, scale = 1 }: { color: string; scale?: number }) {
  return (
    <span
      aria-hidden="true"
      style={{
        display: 'inline-block',
        width: 5 * scale,
        height: 10 * scale,
        borderRight: `2px solid ${color}`,
        borderBottom: `2px solid ${color}`,
        transform: `translateY(${-2 * scale}px) rotate(45deg)`,
        boxSizing: 'border-box',
        flexShrink: 0,
      }}
    />
  );
}
