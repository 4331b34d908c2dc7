import { Suspense, useEffect, useRef, useState } from 'react';
import { Outlet, useLocation, useMatches, useNavigate } from 'react-router';
import { takePendingJoinCode } from '../auth/pendingJoinCode';
import { useDesktopLinkHandling } from '../desktop/useDesktopLinkHandling';
import { LoadingState } from '../ui/Feedback';
import type { RouteHandle } from './routeHandle';
import { joinPath, rememberedStart } from './returnTo';
import { useScreenFocus } from './screenFocus';
import { entryPath, groupAllows, groupOfPath, type GuardGroup } from './startState';
import { useStartState } from './useStartState';

function FullWindowLoading() {
  return (
    <div
      style={{
        flex: 1,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: 'var(--color-background)',
      }}
    >
      <LoadingState />
    </div>
  );
}

function useCurrentGroup(signedIn: boolean): GuardGroup {
  const matches = useMatches();
  const deepest = [...matches].reverse().find((m) => (m.handle as RouteHandle | undefined)?.group);
  const group = (deepest?.handle as RouteHandle | undefined)?.group ?? 'root';
  return groupOfPath(group, signedIn);
}

/**
 * The root of every screen: the start-up gate, the guards that keep each state on its own
 * screens, and the return to the address first asked for once the user is inside.
 */
export function GuardedRoot() {
  useDesktopLinkHandling();
  useScreenFocus();
  const state = useStartState();
  const location = useLocation();
  const navigate = useNavigate();
  const group = useCurrentGroup(state.signedIn);
  const allowed = groupAllows(group, state);
  const entry = entryPath(state);
  const [returnTo] = useState(() => ({ path: rememberedStart(location) }));
  const wasInside = useRef(false);
  const here = location.pathname + location.search + location.hash;

  useEffect(() => {
    if (!state.everReady) return;
    if (state.inside && !wasInside.current) {
      wasInside.current = true;
      // The code read finishes after the remembered address is opened, so a pending invitation
      // is the screen that stays when both apply.
      void takePendingJoinCode().then((code) => {
        if (code) void navigate(joinPath(code), { replace: true });
      });
      const target = returnTo.path;
      returnTo.path = null;
      // Already there: navigating again would only override what the screen itself decided.
      if (target && target !== here) {
        void navigate(target, { replace: true });
        return;
      }
    }
    if (!state.inside) wasInside.current = false;
    if (!allowed) void navigate(entry, { replace: true });
  }, [state.everReady, state.inside, allowed, entry, navigate, returnTo, here]);

  if (!state.everReady) return <FullWindowLoading />;
  // A screen of the wrong state is never drawn, not even for the moment before the guard moves on.
  if (!allowed) return <FullWindowLoading />;
  return (
    <Suspense fallback={<FullWindowLoading />}>
      <Outlet />
    </Suspense>
  );
}
