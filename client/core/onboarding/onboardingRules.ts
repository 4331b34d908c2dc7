export type OnboardingMode = 'create' | 'organization' | 'join';
export type OrganizationKind = 'district' | 'school';

/** The first mode follows the path chosen at sign-up. */
export function initialMode(intendedRole: unknown): OnboardingMode {
  if (intendedRole === 'family') return 'join';
  if (intendedRole === 'district') return 'organization';
  return 'create';
}

/** "Ruiz's Classroom" for "Ana Ruiz": the last word of the name, or nothing without a name. */
export function defaultClassroomName(fullName: unknown): string {
  const trimmed = typeof fullName === 'string' ? fullName.trim() : '';
  if (!trimmed) return '';
  const words = trimmed.split(' ');
  return `${words[words.length - 1]}'s Classroom`;
}

/** The domain staff must sign up with: the part of the user's address after "@", in lower case. */
export function staffEmailDomain(email: string | null | undefined): string {
  const at = email?.indexOf('@') ?? -1;
  return at < 0 || !email ? '' : email.slice(at + 1).toLowerCase();
}

/** A school is its own only school; a district lists the schools typed in, blanks left out. */
export function schoolsToCreate(kind: OrganizationKind, name: string, schoolNames: readonly string[]): string[] {
  if (kind === 'school') return [name.trim()];
  return schoolNames.map((school) => school.trim()).filter((school) => school !== '');
}

export function canCreateOrganization(
  kind: OrganizationKind,
  name: string,
  accepted: boolean,
  schoolNames: readonly string[],
): boolean {
  return (
    name.trim().length >= 2 && accepted && (kind === 'school' || schoolsToCreate(kind, name, schoolNames).length > 0)
  );
}
