export interface FieldIssue {
  field: string;
  message: string;
}

export type CheckResult<T> = { ok: true; value: T } | { ok: false; issues: FieldIssue[] };

/** Anything that parses like a schema: the student and account forms' rules. */
export interface Checkable<T> {
  safeParse(data: unknown):
    | { success: true; data: T }
    | { success: false; error: { issues: readonly { path: readonly PropertyKey[]; message: string }[] } };
}

/**
 * Checks a candidate against a schema and yields the cleaned value or every issue, in the order
 * the checks ran, each named by the first element of its path.
 */
export function check<T>(schema: Checkable<T>, candidate: unknown): CheckResult<T> {
  const result = schema.safeParse(candidate);
  if (result.success) return { ok: true, value: result.data };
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
