// What the rest of the client may use of the student-support features.
export { MfaSetup, TwoStepMethods, TwoStepReminder, passkeysPossible, SecurityScreen } from './two-step';
export { useStudents, studentsKey } from './roster/useStudents';
export { useClasses, classesKey } from './roster/useClasses';
export { useArchivedStudents } from './roster/useArchivedStudents';
export { useCreateClass } from './roster/useCreateClass';
export { useAddStudent } from './roster/useAddStudent';
export { useSetStudentArchived } from './roster/useSetStudentArchived';
export { fullStudentName } from './roster/rosterRules';
export { useTeam, teamKey, type TeamMember } from './record/useTeam';
export type { Student, ClassRow, GuardianLink, MediaConsent } from './roster/studentTypes';
export { saveTextFile } from './files/saveTextFile';

// The screens load on demand, each in its own chunk, so the route table imports them through here.
export const loadStudentsScreen = () => import('./roster/StudentsScreen');
export const loadAddStudentScreen = () => import('./add-student/AddStudentScreen');
export const loadStudentRecordScreen = () => import('./record/StudentRecordScreen');
export { checkGoal, useAiAssist, useIepDrafts, useIepDraft, useGoalBank } from './iep';
export const loadIepScreen = () => import('./iep/IepScreen');
export const loadNewDraftScreen = () => import('./iep/NewDraftScreen');
export const loadDraftScreen = () => import('./iep/DraftScreen');
export { useFamilyReach, familyReachKey } from './reach/useFamilyReach';
export { useContactLog, contactLogKey } from './reach/useContactLog';
export type { ReachRow, ContactEntry } from './reach/reachTypes';
export const loadFamilyReachScreen = () => import('./reach/FamilyReachScreen');
export const loadContactLogScreen = () => import('./reach/ContactLogScreen');
export const loadPositiveNotesScreen = () => import('./reach/PositiveNotesScreen');
export { useAdminOverview, useOrgStaff, useSchools, usePendingStaffInvites } from './admin/adminQueries';
export {
  useSaveSchool,
  useInviteStaff,
  useRevokeInvite,
  useUpdateStaff,
  useSetEmailDomains,
} from './admin/adminMutations';
export { useUpdateOrgSettings, useExportMyData, useDeleteAccount } from './settings/settingsMutations';
export const loadAdminHome = () => import('./admin/AdminHome');
export const loadSchoolsScreen = () => import('./admin/SchoolsScreen');
export const loadMoreScreen = () => import('./settings/MoreScreen');
export const loadStaffScreen = () => import('./admin/StaffScreen');
