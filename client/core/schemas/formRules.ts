import type { Checkable } from './issues';

/** One field's rule: the value it yields and every message that applies, in order. */
export type FieldRule<T> = (value: unknown) => { value: T; messages: string[] };

/** A form's rules as one schema: each field checked in turn, every issue named by its field. */
export function formRules<T extends Record<string, unknown>>(fields: {
  [K in keyof T]: FieldRule<T[K]>;
}): Checkable<T> {
  return {
    safeParse(data: unknown) {
      const record = (typeof data === 'object' && data !== null ? data : {}) as Record<string, unknown>;
      const value = {} as T;
      const issues: { path: PropertyKey[]; message: string }[] = [];
      for (const name of Object.keys(fields) as (keyof T & string)[]) {
        const result = fields[name](record[name]);
        value[name] = result.value;
        for (const message of result.messages) issues.push({ path: [name], message });
      }
      return issues.length ? { success: false, error: { issues } } : { success: true, data: value };
    },
  };
}
