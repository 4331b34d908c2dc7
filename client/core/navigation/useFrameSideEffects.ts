import { useEffect } from 'react';
import { listenForNotificationTaps, registerForPush } from '../desktop/bridge';
import { useDesktopNotifications } from '../desktop/useDesktopNotifications';

/** The frame's link to the desktop: device registration, notification taps and notifications. */
export function useFrameSideEffects(profileId: string | undefined, orgId: string | undefined): void {
  useEffect(() => {
    if (!profileId) return;
    registerForPush(profileId).catch(() => {
      // A device that cannot register simply gets no pushes.
    });
  }, [profileId]);

  useEffect(() => listenForNotificationTaps(), []);

  useDesktopNotifications(profileId, orgId);
}
