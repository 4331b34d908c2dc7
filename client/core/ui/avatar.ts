import { AVATAR_TONES, type AvatarTone, type Scheme } from '../theme/palettes';

/** One or two upper-case initials from a name; "?" when the name is blank. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const first = Array.from(words[0])[0] ?? '';
  const last = words.length > 1 ? (Array.from(words[words.length - 1])[0] ?? '') : '';
  return (first + last).toUpperCase();
}

/** A stable hash of the name's UTF-16 code units, so a name always gets the same colours. */
export function avatarToneIndex(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(31, h) + name.charCodeAt(i)) >>> 0;
  return h % 8;
}

export function avatarTone(name: string, scheme: Scheme): AvatarTone {
  return AVATAR_TONES[scheme][avatarToneIndex(name)];
}
