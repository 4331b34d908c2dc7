import type { $ZodType, output } from 'zod/v4/core';

export interface FieldIssue {
  field: string;
  message: string;
}

export type CheckResult<T> = { ok: true; value: T } | { ok: false; issues: FieldIssue[] };

// A schema of either of zod's builds: both parse with safeParse.
type Checkable = $ZodType & {
  safeParse(data: unknown):
    | { success: true; data: unknown }
    | { success: false; error: { issues: readonly { path: readonly PropertyKey[]; message: string }[] } };
};

/**
 * Checks a candidate against a schema and yields the cleaned value or every issue, in the order
 * the checks ran, each named by the first element of its path.
 */
export function check<S extends Checkable>(schema: S, candidate: unknown): CheckResult<output<S>> {
  const result = schema.safeParse(candidate);
  if (result.success) return { ok: true, value: result.data as output<S> };
  return {
    ok: false,
    issues: result.error.issues.map((issue) => ({ field: String(issue.path[0] ?? ''), message: issue.message })),
  };
}

/** One message per field: the last issue reported for it, as the account forms show them. */
export function lastMessagePerField(issues: readonly FieldIssue[]): Record<string, string> {
  const messages: Record<string, string> = {};
  for (const issue of issues) messages[issue.field] = issue.message;
  return messages;
}
