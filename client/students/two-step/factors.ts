import { useQuery } from '@tanstack/react-query';
import { auth } from '../../core/connection';
import { authenticatorName, summarizeFactors, type FactorRow } from './twoStepRules';

export const factorSummaryKey = ['mfa-factors'] as const;
export const verifiedFactorsKey = ['mfa-factor-list'] as const;
export const totpEnrollmentKey = ['mfa-totp-enroll'] as const;

async function listFactors(): Promise<FactorRow[]> {
  const { data, error } = await auth().mfa.listFactors();
  if (error) throw error;
  return data.all;
}

export function useFactorSummary() {
  return useQuery({
    queryKey: factorSummaryKey,
    queryFn: async () => summarizeFactors(await listFactors()),
    staleTime: Infinity,
  });
}

export function useVerifiedFactors() {
  return useQuery({
    queryKey: verifiedFactorsKey,
    queryFn: async () => (await listFactors()).filter((f) => f.status === 'verified'),
  });
}

export interface TotpEnrollment {
  factorId: string;
  qr_code: string;
  secret: string;
  uri: string;
}

/**
 * Starts a fresh authenticator: unverified authenticators left from abandoned attempts are
 * removed first, so an account never collects half-made factors.
 */
export async function enrollTotp(now = new Date()): Promise<TotpEnrollment> {
  const leftovers = (await listFactors()).filter((f) => f.factor_type === 'totp' && f.status === 'unverified');
  for (const factor of leftovers) {
    const { error } = await auth().mfa.unenroll({ factorId: factor.id });
    if (error) throw error;
  }
  const { data, error } = await auth().mfa.enroll({
    factorType: 'totp',
    issuer: 'Velmora',
    friendlyName: authenticatorName(now),
  });
  if (error) throw error;
  return { factorId: data.id, qr_code: data.totp.qr_code, secret: data.totp.secret, uri: data.totp.uri };
}

export function useTotpEnrollment() {
  return useQuery({ queryKey: totpEnrollmentKey, queryFn: () => enrollTotp(), staleTime: Infinity, retry: false });
}

/** Challenges a factor and verifies the code in one step. */
export async function verifyCode(factorId: string, code: string): Promise<void> {
  const { error } = await auth().mfa.challengeAndVerify({ factorId, code });
  if (error) throw error;
}
