import { isPublicPath } from './startState';

/** The address the page was opened at, kept when it is worth returning to after signing in. */
export function rememberedStart(location: { pathname: string; search: string; hash?: string }): string | null {
  if (isPublicPath(location.pathname)) return null;
  return location.pathname + location.search + (location.hash ?? '');
}

export function joinPath(code: string): string {
  return `/join?${new URLSearchParams({ code }).toString()}`;
}
