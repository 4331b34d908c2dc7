import { useEffect } from 'react';
import { listenForNotificationTaps, registerForPush } from '../desktop/bridge';
import { useDesktopNotifications } from '../desktop/useDesktopNotifications';
import type { QuietHours } from '../identity/types';

/**
 * The frame's link to the desktop: device registration, notification taps and notifications.
 * `quietHours` are a staff member's; families have none.
 */
export function useFrameSideEffects(
  profileId: string | undefined,
  orgId: string | undefined,
  quietHours: QuietHours | null | undefined,
): void {
  useEffect(() => {
    if (!profileId) return;
    registerForPush(profileId).catch(() => {
      // A device that cannot register simply gets no pushes.
    });
  }, [profileId]);

  useEffect(() => listenForNotificationTaps(), []);

  useDesktopNotifications(profileId, orgId, quietHours);
}
