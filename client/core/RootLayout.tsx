import { Suspense } from 'react';
import { Outlet } from 'react-router';
import { useDesktopLinkHandling } from './desktop/useDesktopLinkHandling';
import { LoadingState } from './ui/Feedback';

/** The frame around every screen: desktop link handling and the wait while a screen's code loads. */
export function RootLayout() {
  useDesktopLinkHandling();
  return (
    <Suspense fallback={<LoadingState />}>
      <Outlet />
    </Suspense>
  );
}
