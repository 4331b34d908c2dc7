/**
 * Starts loading a screen's code once the pointer rests on, or keyboard focus reaches, a link to
 * it, or else when the browser is first idle after start, so pressing the link finds the code
 * already loaded. The route's own loader then gets the same module at once.
 */
export function prefetchOnApproach(href: string, load: () => Promise<unknown>) {
  if (typeof document === 'undefined') return;
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    document.removeEventListener('pointerover', onApproach, true);
    document.removeEventListener('focusin', onApproach, true);
    // A failure here is the route's to report when the screen is opened.
    load().catch(() => undefined);
  };
  function onApproach(event: Event) {
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest(`a[href="${href}"]`)) start();
  }
  document.addEventListener('pointerover', onApproach, true);
  document.addEventListener('focusin', onApproach, true);
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(start, { timeout: 3000 });
}
