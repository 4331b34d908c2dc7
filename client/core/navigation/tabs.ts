import { k } from '../i18n/translate';
import { can, isAdmin, isStaff } from '../identity/roles';
import {
  CalendarCheck,
  House,
  Menu,
  MessageCircle,
  MessageSquarePlus,
  NotebookPen,
  Pencil,
  School,
  Store,
  Users,
  type Icon,
} from '../pieces/icons';

export interface Tab {
  name: string;
  path: string;
  /** The full label (a catalogue key), announced to assistive technology. */
  label: string;
  /** A shorter label shown under the icon when the full one would not fit. */
  shortLabel?: string;
  icon: Icon;
}

export interface TabUser {
  role: string | null | undefined;
  showIepTools: boolean | null | undefined;
}

const tab = (name: string, path: string, label: string, icon: Icon, shortLabel?: string): Tab => ({
  name,
  path,
  label,
  icon,
  ...(shortLabel ? { shortLabel } : {}),
});

/** Administrators who see no student records get a frame of their own. */
export function usesAdminLayout(role: TabUser['role']): boolean {
  return isAdmin(role) && !can(role, 'students.view');
}

export function tabsFor({ role, showIepTools }: TabUser): Tab[] {
  if (usesAdminLayout(role)) {
    return [
      tab('index', '/', k('Home'), House),
      tab('staff', '/staff', k('Staff'), Users),
      ...(role === 'district_admin' ? [tab('schools', '/schools', k('Schools'), School)] : []),
      tab('more', '/more', k('More'), Menu),
    ];
  }
  const staff = isStaff(role);
  return [
    tab('index', '/', k('Home'), House),
    tab('messages', '/messages', k('Messages'), MessageCircle),
    ...(staff ? [tab('students', '/students', k('Students'), Users)] : []),
    tab('signups', '/signups', k('Sign-ups'), CalendarCheck),
    ...(can(role, 'iep.assist') && showIepTools !== false
      ? [tab('iep', '/iep', k('IEP Assistant'), NotebookPen, k('IEP'))]
      : []),
    staff
      ? tab('market', '/market', k('Marketplace'), Store, k('Market'))
      : tab('market', '/market', k('Resources'), Store),
    tab('more', '/more', k('More'), Menu),
  ];
}

/** A narrow bar holds six buttons; beyond that the market's button goes (its address still works). */
export function tabButtons(tabs: readonly Tab[], wide: boolean): Tab[] {
  if (wide || tabs.length <= 6) return [...tabs];
  return tabs.filter((t) => t.name !== 'market');
}

export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 9 ? '9+' : String(count);
}

const escapeForPattern = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * What a tab button is called: its full label, holding the shorter label shown under the icon
 * (so people who speak to their computer can say the word they see); then, with unread
 * conversations, their count.
 */
export function tabName(label: string, shown: string, count: number, unreadWord: string): string {
  const holdsShown = new RegExp(`(^|[\\s\\p{P}])${escapeForPattern(shown)}($|[\\s\\p{P}])`, 'iu').test(label);
  const name = holdsShown ? label : `${shown} (${label})`;
  return badgeText(count) ? `${name}, ${count} ${unreadWord.toLowerCase()}` : name;
}

export interface FloatingAction {
  label: string;
  icon: Icon;
  path: string;
}

/**
 * The floating action of the frame. On a wide window it lives in the rail and shows on every tab
 * (the key "rail"); on a narrow one it belongs to the tab it starts from.
 */
export function floatingAction(
  role: TabUser['role'],
  tabs: readonly Tab[],
  wide: boolean,
  pathname: string,
): FloatingAction | null {
  const key = wide ? 'rail' : pathname;
  if (can(role, 'post.create') && (key === 'rail' || key === '/')) {
    return { label: k('New update'), icon: Pencil, path: '/post/new' };
  }
  if (tabs.some((t) => t.name === 'messages') && (key === 'rail' || key === '/messages')) {
    return { label: k('New message'), icon: MessageSquarePlus, path: '/conversation/new' };
  }
  return null;
}
