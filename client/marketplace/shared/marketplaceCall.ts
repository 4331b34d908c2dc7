import { FunctionsHttpError } from '@supabase/supabase-js';
import { supabase } from '../../core/connection';
import { isDesktopApp, openExternal } from '../../core/desktop';

export const UNREACHABLE = 'The marketplace couldn’t be reached. Please try again.';
export const SOMETHING_WRONG = 'Something went wrong. Please try again.';

type Answer = { ok?: boolean; message?: string; url?: string; [key: string]: unknown };

/** Calls the marketplace server function; fails with its own message when it gives one. */
export async function callMarketplace(body: Record<string, unknown>): Promise<Answer> {
  const answer: { data: Answer | null; error: unknown } = await supabase().functions.invoke<Answer>('marketplace', { body });
  const { data, error } = answer;
  if (error) {
    let message: string | undefined;
    if (error instanceof FunctionsHttpError) {
      try {
        const answer = (await (error.context as Response).json()) as Answer;
        if (typeof answer?.message === 'string' && answer.message) message = answer.message;
      } catch {
        // no JSON body
      }
    }
    throw new Error(message ?? UNREACHABLE);
  }
  if (!data || data.ok !== true) throw new Error(data?.message || SOMETHING_WRONG);
  return data;
}

/** Opens a payment or download page: the system browser in the desktop app, else this page. */
export function openPaymentPage(url: string): void {
  if (isDesktopApp()) openExternal(url);
  else window.location.assign(url);
}
