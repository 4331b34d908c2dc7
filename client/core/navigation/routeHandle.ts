import type { GuardGroup } from './startState';

/** What a route tells the guards: its group, and whether it opens over the current screen. */
export interface RouteHandle {
  group: GuardGroup | 'root';
  modal?: boolean;
}
