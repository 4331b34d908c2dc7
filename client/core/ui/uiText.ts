/** The kit's own texts; the display language replaces them with their translations. */
export const UI_TEXT = {
  show: 'Show',
  hide: 'Hide',
  showPassword: 'Show password',
  hidePassword: 'Hide password',
  loading: 'Loading',
};

export type UiTextKey = keyof typeof UI_TEXT;

export function setUiText(values: Partial<typeof UI_TEXT>): void {
  Object.assign(UI_TEXT, values);
}
