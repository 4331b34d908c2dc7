import { k } from '../i18n/translate';
import type { ServerProblem } from '../connection/serverSettings';

/** What each reason an address cannot be used means to the person who typed it. */
export const SERVER_PROBLEM_TEXTS: Record<ServerProblem, string> = {
  invalid_address: k('Enter your school’s Velmora address, for example velmora.yourdistrict.org.'),
  insecure: k('That address isn’t secure. Use its https address instead.'),
  unreachable: k('Nothing answered at that address. Check it and your connection, then try again.'),
  not_velmora: k('That address isn’t a Velmora server. Check it with your school.'),
  incompatible: k('This version of the app can’t connect to that server. Update the app or ask your school.'),
  locked: k('Your school’s IT chose this server, so it can’t be changed here.'),
};

/** The text for a refusal from the shell, whatever form it takes. */
export function serverProblemText(problem: unknown): string {
  return typeof problem === 'string' && problem in SERVER_PROBLEM_TEXTS
    ? SERVER_PROBLEM_TEXTS[problem as ServerProblem]
    : SERVER_PROBLEM_TEXTS.unreachable;
}
