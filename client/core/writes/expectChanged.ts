import { k } from '../i18n/translate';

/**
 * Raised when an update or delete through a filter reached no row. Row-level security answers a
 * write it refuses with success and nothing changed, so without this check a refused change
 * would be shown as saved.
 */
export class NothingChangedError extends Error {
  constructor() {
    super(k('That wasn’t changed. You may not have permission, or it was already removed.'));
    this.name = 'NothingChangedError';
  }
}

/**
 * Awaits a filtered update or delete made with `{ count: 'exact' }` and throws its error, or
 * NothingChangedError when it changed no row.
 */
export async function expectChanged(write: PromiseLike<{ error: Error | null; count: number | null }>): Promise<void> {
  const { error, count } = await write;
  if (error) throw error;
  if (!count) throw new NothingChangedError();
}
