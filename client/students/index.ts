// What the rest of the client may use of the student-support features.
export { MfaSetup, TwoStepMethods, TwoStepReminder, passkeysPossible, SecurityScreen } from './two-step';
