import { useQuery } from '@tanstack/react-query';
import { callMarketplace } from '../shared/marketplaceCall';
import type { PaymentsMode } from '../shared/types';

export const paymentsModeKey = ['payments-mode'] as const;

/** The server's payment mode; it changes only when the server restarts, so it is read once. */
export function usePaymentsMode() {
  return useQuery({
    queryKey: paymentsModeKey,
    staleTime: Infinity,
    queryFn: async (): Promise<PaymentsMode> => {
      const mode = (await callMarketplace({ action: 'status' })).payments;
      return mode === 'live' || mode === 'test' ? mode : 'off';
    },
  });
}
