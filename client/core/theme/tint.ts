const HEX6 = /^#[0-9a-fA-F]{6}$/;

function channels(hex: string): [number, number, number] {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
}

export interface PressState {
  pressed: boolean;
  hovered: boolean;
}

/** The background of a pressable in a state: the base mixed toward the overlay on hover and press. */
export function tint(base: string, state: PressState, overlay: string): string {
  if (!state.pressed && !state.hovered) return base;
  const amount = state.pressed ? 0.12 : 0.08;
  if (!HEX6.test(overlay)) return base;
  const [or, og, ob] = channels(overlay);
  if (!HEX6.test(base)) return `rgba(${or}, ${og}, ${ob}, ${amount})`;
  const mixed = channels(base).map((b, i) => Math.round(b + ([or, og, ob][i] - b) * amount));
  return '#' + mixed.map((c) => c.toString(16).padStart(2, '0')).join('');
}
