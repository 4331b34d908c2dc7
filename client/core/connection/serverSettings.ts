import { SETTINGS } from '../../settings';

/** What a server says about itself at /.well-known/velmora.json. */
export interface Discovery {
  api_url: string;
  realtime_url: string;
  publishable_key: string;
  web_url: string;
  site_url: string;
  version: string;
  features: { assistant?: boolean; translation?: string[]; payments?: 'live' | 'test' | 'off' };
}

/** Why the desktop app cannot use an address (the shell's names for them). */
export type ServerProblem = 'invalid_address' | 'insecure' | 'unreachable' | 'not_velmora' | 'incompatible' | 'locked';

/**
 * The server this page talks to. In the desktop app the shell chooses it (IT's setting, the
 * person's choice or the build's default) and hands it over before the page runs; the web build
 * asks its own origin; tests and the development server use the build's settings.
 */
export interface ServerState {
  /** The server's address, or null when the desktop app has none yet. */
  server: string | null;
  /** Set by the district's IT: the app offers no change. */
  locked: boolean;
  /** The server's settings, or null when they could not be read (see `problem`). */
  discovery: Discovery | null;
  problem: ServerProblem | null;
  /** Whether the shell chose the server, so the person may choose another through it. */
  chosenByShell: boolean;
}

const SHELL_GLOBAL = '__VELMORA_SERVER__';

function fromBuild(): ServerState {
  const url = SETTINGS.backendUrl.replace(/\/+$/, '');
  return {
    server: url,
    locked: false,
    chosenByShell: false,
    problem: null,
    discovery: {
      api_url: url,
      realtime_url: `${url.replace(/^http/, 'ws')}/realtime/v1`,
      publishable_key: SETTINGS.publishableKey,
      web_url: SETTINGS.appUrl,
      site_url: SETTINGS.siteUrl,
      version: '',
      features: {},
    },
  };
}

function isDiscovery(value: unknown): value is Discovery {
  if (!value || typeof value !== 'object') return false;
  const fields = value as Record<string, unknown>;
  return ['api_url', 'realtime_url', 'publishable_key', 'web_url', 'site_url'].every(
    (name) => typeof fields[name] === 'string' && fields[name] !== '',
  );
}

function fromShell(): ServerState | null {
  const given = (globalThis as Record<string, unknown>)[SHELL_GLOBAL] as Partial<ServerState> | undefined;
  if (!given || typeof given !== 'object') return null;
  return {
    server: typeof given.server === 'string' ? given.server : null,
    locked: given.locked === true,
    discovery: isDiscovery(given.discovery) ? given.discovery : null,
    problem: typeof given.problem === 'string' ? given.problem : null,
    chosenByShell: true,
  };
}

let current: ServerState = fromShell() ?? fromBuild();

/** The server this page talks to; settled by resolveServer() before the application starts. */
export function serverState(): ServerState {
  return current;
}

/**
 * Settles the page's server before anything talks to it. A web build served by a Velmora server
 * reads that server's own discovery document; a page without one (the development server) keeps
 * the build's settings.
 */
export async function resolveServer(): Promise<ServerState> {
  const shell = fromShell();
  if (shell) {
    current = shell;
    return current;
  }
  const origin = globalThis.location?.origin;
  if (origin?.startsWith('http')) {
    try {
      const response = await fetch(`${origin}/.well-known/velmora.json`, { headers: { accept: 'application/json' } });
      const document: unknown = response.ok ? await response.json() : null;
      if (isDiscovery(document)) {
        current = { server: origin, locked: false, discovery: document, problem: null, chosenByShell: false };
      }
    } catch {
      // Not served by a Velmora server: the build's settings stand.
    }
  }
  return current;
}
