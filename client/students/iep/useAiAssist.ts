import { useMutation } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { AssistAnswer, AssistRequest } from './iepTypes';

export const ASSIST_FAILED: AssistAnswer = {
  ok: false,
  reason: 'failed',
  message: 'The assistant couldn’t respond. Please try again.',
};

/** Asks the writing assistant; never throws: a failed call comes back as the generic failure. */
export async function askAssistant(request: AssistRequest): Promise<AssistAnswer> {
  try {
    const result = await supabase().functions.invoke<Record<string, unknown>>('ai-assist', { body: request });
    if (result.error || !result.data || typeof result.data !== 'object') return ASSIST_FAILED;
    const answer = result.data;
    if (answer.ok === true && typeof answer.text === 'string') return { ok: true, text: answer.text };
    if (answer.ok === false && typeof answer.message === 'string') {
      return {
        ok: false,
        reason: typeof answer.reason === 'string' ? answer.reason : 'failed',
        message: answer.message,
      };
    }
    return ASSIST_FAILED;
  } catch {
    return ASSIST_FAILED;
  }
}

export function useAiAssist() {
  return useMutation({ mutationFn: askAssistant });
}
