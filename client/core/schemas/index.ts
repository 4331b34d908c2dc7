export { signUpSchema, signInSchema, passwordRule } from './accountSchemas';
export type { SignUpInput } from './accountSchemas';
export { studentSchema, MEDIA_CONSENT } from './studentSchema';
export type { StudentRecord } from './studentSchema';
export { check, lastMessagePerField } from './issues';
export type { FieldIssue, CheckResult } from './issues';
