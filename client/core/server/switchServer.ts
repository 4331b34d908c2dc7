import type { QueryClient } from '@tanstack/react-query';
import { hasSessionClient, auth } from '../connection/session';
import { desktopBridge } from '../desktop/bridge';

/** The shell's answer to check_server: the server it found there. */
export interface CheckedServer {
  server: string;
  version: string;
}

function shell() {
  const bridge = desktopBridge();
  if (!bridge) throw new Error('unreachable');
  return bridge.core;
}

/** Reads an address's discovery document through the shell; rejects with the problem's name. */
export async function checkServer(address: string): Promise<CheckedServer> {
  return (await shell().invoke('check_server', { address })) as CheckedServer;
}

/**
 * Moves the app to another server: first the address is checked, then this page signs out here
 * only (other devices stay signed in), forgets everything it read and every stored session key,
 * and the shell switches and starts the page again on the new server. Rejects with the problem's
 * name and changes nothing when the address cannot be used.
 */
export async function switchServer(address: string, queryClient: QueryClient): Promise<void> {
  await checkServer(address);
  if (hasSessionClient()) {
    try {
      await auth().signOut({ scope: 'local' });
    } catch {
      // The session is dropped below whatever the old server says.
    }
  }
  queryClient.clear();
  for (const key of Object.keys(globalThis.localStorage ?? {})) {
    if (key.startsWith('sb-')) globalThis.localStorage.removeItem(key);
  }
  await shell().invoke('use_server', { address });
}
