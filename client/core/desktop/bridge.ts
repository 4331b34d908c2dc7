/**
 * The object the desktop shell injects into every page before the page's scripts run. In an
 * ordinary browser it is absent and every desktop operation falls back to web behaviour.
 */
export interface DesktopBridge {
  core: { invoke(command: string, args: Record<string, unknown>): Promise<unknown> };
}

export const BRIDGE_GLOBAL = '__VELMORA__';

export function desktopBridge(): DesktopBridge | null {
  const candidate = (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] as DesktopBridge | undefined;
  return candidate && typeof candidate.core?.invoke === 'function' ? candidate : null;
}

export function isDesktopApp(): boolean {
  return desktopBridge() !== null;
}

/** Invokes a shell command, ignoring its refusal: the user is never shown a bridge error. */
export function invokeQuietly(command: string, args: Record<string, unknown>): void {
  const bridge = desktopBridge();
  if (!bridge) return;
  try {
    void bridge.core.invoke(command, args).catch(() => {});
  } catch {
    // A bridge that throws instead of rejecting is treated the same way.
  }
}

/** Opens a URL outside the application: the system browser or mail program in the shell. */
export function openExternal(url: string): void {
  if (desktopBridge()) {
    invokeQuietly('open_external', { url });
    return;
  }
  try {
    const absolute = new URL(url, globalThis.location?.href).href;
    if (absolute.startsWith('tel:')) globalThis.location.href = absolute;
    else globalThis.open(absolute, '_blank', 'noopener');
  } catch {
    // Nothing sensible to do with a link that cannot be opened.
  }
}

export function desktopNotify(title: string, body: string): void {
  invokeQuietly('notify', { title, body });
}

/** No push service exists on the desktop, so there is nothing to register. */
export async function registerForPush(_userId: string): Promise<void> {}

/** Notification taps never arrive on the desktop; the returned unsubscribe does nothing. */
export function listenForNotificationTaps(): () => void {
  return () => {};
}
