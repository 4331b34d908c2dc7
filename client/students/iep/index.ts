// What the rest of the client may use of IEP drafting.
export { checkGoal } from './checkGoal';
export { useAiAssist } from './useAiAssist';
export { useIepDrafts, useIepDraft, useGoalBank } from './draftQueries';
