export { signUpSchema, signInSchema, studentSchema, passwordRule, MEDIA_CONSENT } from './accountSchemas';
export type { SignUpInput, StudentRecord } from './accountSchemas';
export { check, lastMessagePerField } from './issues';
export type { FieldIssue, CheckResult } from './issues';
