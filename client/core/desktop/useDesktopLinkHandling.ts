import { useEffect } from 'react';
import { desktopBridge, invokeQuietly } from './bridge';

/** Whether a clicked link should leave the web view for the desktop's own handler. */
export function opensOutside(href: string, pageHref: string): URL | null {
  let target: URL;
  let page: URL;
  try {
    page = new URL(pageHref);
    target = new URL(href, page);
  } catch {
    return null;
  }
  if (target.protocol === 'mailto:') return target;
  if (target.protocol === 'https:' && target.host !== page.host) return target;
  return null;
}

function interceptLinkClick(event: MouseEvent) {
  const start = event.target instanceof Element ? event.target : null;
  const anchor = start?.closest('a[href]');
  if (!anchor) return;
  const target = opensOutside(anchor.getAttribute('href') ?? '', window.location.href);
  if (!target) return;
  event.preventDefault();
  invokeQuietly('open_external', { url: target.href });
}

/**
 * In the desktop app, sends links to other https sites and mailto links to the system instead of
 * letting the web view try them. Installed once by the root layout.
 */
export function useDesktopLinkHandling(): void {
  useEffect(() => {
    if (!desktopBridge()) return;
    document.addEventListener('click', interceptLinkClick, true);
    return () => document.removeEventListener('click', interceptLinkClick, true);
  }, []);
}
