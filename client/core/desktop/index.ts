export { isDesktopApp, openExternal, desktopNotify, registerForPush, listenForNotificationTaps } from './bridge';
export { useDesktopLinkHandling } from './useDesktopLinkHandling';
export { useDesktopNotifications } from './useDesktopNotifications';
