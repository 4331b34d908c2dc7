import { k } from '../i18n/translate';

export type SignUpPath = 'family' | 'district' | 'staff';

/** Anything but the two named paths signs a newcomer up as school staff. */
export function signUpPathOf(as: string | null): SignUpPath {
  return as === 'family' || as === 'district' ? as : 'staff';
}

export const SIGN_UP_TEXTS: Record<SignUpPath, { title: string; subtitle: string }> = {
  family: {
    title: k('Join your child’s class'),
    subtitle: k('After this, you’ll enter the join code from your child’s teacher.'),
  },
  district: {
    title: k('Set up your school or district'),
    subtitle: k('Start with your own account. Use your school or district email address.'),
  },
  staff: { title: k('Create your account'), subtitle: k('Free for teachers. Families never pay.') },
};
