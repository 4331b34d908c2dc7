import { configuredPreferenceStorage } from './session';

function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

/** Reads a preference; any failure reads as nothing stored. */
export async function getPref(key: string): Promise<string | null> {
  try {
    const store = configuredPreferenceStorage() ?? pageStorage();
    if (!store) return null;
    return (await store.getItem(key)) ?? null;
  } catch {
    return null;
  }
}

/** Stores a preference; a failed write is dropped, since preferences are only conveniences. */
export async function setPref(key: string, value: string): Promise<void> {
  try {
    const store = configuredPreferenceStorage() ?? pageStorage();
    await store?.setItem(key, value);
  } catch {
    // Nothing to tell the user: the choice simply isn't remembered.
  }
}

/** A synchronous read of the page's storage, for values needed before the first frame. */
export function getPrefNow(key: string): string | null {
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
