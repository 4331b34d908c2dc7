import { useEffect, useState } from 'react';
import { Link, Outlet, useLocation, useNavigate } from 'react-router';
import { useI18n } from '../i18n/I18nProvider';
import { useAuth } from '../identity/AuthProvider';
import { useMe } from '../identity/useMe';
import { Logo } from '../pieces/Logo';
import { focusRing, useIsWide, useKeyboardMode } from '../theme/interaction';
import { useTheme } from '../theme/ThemeProvider';
import { Fab } from '../ui/Button';
import { Avatar } from '../ui/ListRow';
import { TabButton } from './TabButton';
import { floatingAction, tabButtons, tabsFor, type FloatingAction, type Tab } from './tabs';
import { useFrameSideEffects } from './useFrameSideEffects';
import { useUnreadCount } from './useUnreadCount';

const TAB_PATHS = new Set([
  '/',
  '/messages',
  '/students',
  '/signups',
  '/iep',
  '/market',
  '/more',
  '/staff',
  '/schools',
]);

function ActionButton({ action, compact }: { action: FloatingAction; compact: boolean }) {
  const { tr } = useI18n();
  const { colors } = useTheme();
  const navigate = useNavigate();
  const ActionIcon = action.icon;
  return (
    <Fab
      label={tr(action.label)}
      compact={compact}
      icon={<ActionIcon size={24} color={colors.onPrimaryContainer} aria-hidden="true" />}
      onPress={() => void navigate(action.path)}
    />
  );
}

function AccountLink({ fullName, workspaceName }: { fullName: string; workspaceName: string }) {
  const { tr } = useI18n();
  const theme = useTheme();
  const keyboard = useKeyboardMode();
  const [lit, setLit] = useState(false);
  const [focused, setFocused] = useState(false);
  return (
    <Link
      to="/more"
      aria-label={[fullName, workspaceName, tr('More')].join(', ')}
      onPointerEnter={() => setLit(true)}
      onPointerLeave={() => setLit(false)}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
      style={{
        padding: 4,
        borderRadius: 28,
        display: 'flex',
        textDecoration: 'none',
        background: lit ? theme.colors.surfacePressed : 'transparent',
        ...focusRing(theme, focused, 0, keyboard),
      }}
    >
      <Avatar name={fullName || '?'} size={44} />
    </Link>
  );
}

/** The signed-in frame: a tab bar under the screen on narrow windows, a rail beside it on wide ones. */
export function TabFrame() {
  const { colors } = useTheme();
  const wide = useIsWide();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const me = useMe().data;
  const role = me?.role;
  const tabs: Tab[] = tabsFor({ role, showIepTools: me?.profile.show_iep_tools });
  const orgId = me?.active?.org_id;
  const unread = useUnreadCount(orgId);
  useFrameSideEffects(me?.profile.id, orgId, me?.isStaff ? me.profile.quiet_hours : null);

  // A tab the user's role does not have leads home rather than to a screen without its tab.
  const foreignTab = !!me && TAB_PATHS.has(pathname) && !tabs.some((t) => t.path === pathname);
  useEffect(() => {
    if (foreignTab) void navigate('/', { replace: true });
    // The path is a dependency: the return to a remembered address can land on the same tab again.
  }, [foreignTab, navigate, pathname]);
  if (foreignTab) return null;

  const action = floatingAction(role, tabs, wide, pathname);
  const buttons = tabButtons(tabs, wide).map((t) => (
    <TabButton
      key={t.name}
      tab={t}
      wide={wide}
      active={t.path === pathname}
      count={t.name === 'messages' ? unread : 0}
    />
  ));
  const screenArea = (
    <main
      style={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', flexDirection: 'column', position: 'relative' }}
    >
      <Outlet />
      {!wide && action && (
        <div style={{ position: 'absolute', bottom: 16, insetInlineEnd: 16 }}>
          <ActionButton action={action} compact={false} />
        </div>
      )}
    </main>
  );

  if (!wide) {
    return (
      <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
        {screenArea}
        <nav
          aria-label="Main"
          style={{
            display: 'flex',
            background: colors.chrome,
            paddingTop: 12,
            paddingBottom: 'max(env(safe-area-inset-bottom), 12px)',
            paddingInline: 4,
          }}
        >
          {buttons}
        </nav>
      </div>
    );
  }

  return (
    <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'row' }}>
      <nav
        aria-label="Main"
        style={{
          width: 96,
          flexShrink: 0,
          boxSizing: 'border-box',
          background: colors.chrome,
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          paddingTop: 'calc(env(safe-area-inset-top) + 16px)',
          paddingBottom: 'calc(env(safe-area-inset-bottom) + 16px)',
          overflowY: 'auto',
        }}
      >
        <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 24, marginBottom: 12 }}>
          <Logo size={40} />
          {action && <ActionButton action={action} compact />}
        </div>
        <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12 }}>{buttons}</div>
        <div style={{ flex: 1 }} />
        <AccountLink fullName={me?.profile.full_name ?? ''} workspaceName={me?.active?.organizations?.name ?? ''} />
      </nav>
      {screenArea}
    </div>
  );
}

/** The tab routes' layout: the frame once signed in, nothing around the welcome screen before. */
export function TabFrameRoute() {
  const { session } = useAuth();
  return session ? <TabFrame /> : <Outlet />;
}
