export { MfaSetup } from './MfaSetup';
export { TwoStepMethods } from './TwoStepMethods';
export { TwoStepReminder } from './TwoStepReminder';
export { passkeysPossible } from './twoStepRules';
export { SecurityScreen } from './SecurityScreen';
