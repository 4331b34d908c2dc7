import { useMutation } from '@tanstack/react-query';
import type { PostgrestError } from '@supabase/supabase-js';
import { supabase } from '../../core/connection';
import type { OrgRole } from '../../core/identity';

type RpcAnswer = { data: unknown; error: PostgrestError | null };

export interface InviteRequest {
  orgId: string;
  role: OrgRole;
  studentId?: string | null;
  classId?: string | null;
  relationship?: string | null;
}

export interface JoinCode {
  code: string;
  expires_at: string;
}

/** Raised when the backend answers a successful call with no code, so nothing false is shown. */
export class NoJoinCodeError extends Error {
  constructor() {
    super('No join code came back. Please try again.');
  }
}

const present = (name: string, value: string | null | undefined) =>
  value === null || value === undefined ? {} : { [name]: value };

/** Creates a single-use join code; yields the first row the backend returns. */
export async function createInvite(request: InviteRequest): Promise<JoinCode> {
  const answer: RpcAnswer = await supabase().rpc('create_invite', {
    p_org: request.orgId,
    p_role: request.role,
    ...present('p_student', request.studentId),
    ...present('p_class', request.classId),
    ...present('p_relationship', request.relationship),
  });
  if (answer.error) throw answer.error;
  const first = (Array.isArray(answer.data) ? answer.data[0] : answer.data) as JoinCode | null | undefined;
  if (!first?.code) throw new NoJoinCodeError();
  return first;
}

export function useCreateInvite() {
  return useMutation({ mutationFn: createInvite });
}
