import { afterEach, describe, expect, test, vi } from 'vitest';

const DOCUMENT = {
  api_url: 'https://velmora.district.example',
  realtime_url: 'wss://velmora.district.example/realtime/v1',
  publishable_key: 'sb_publishable_district',
  web_url: 'https://velmora.district.example',
  site_url: 'https://www.district.example',
  version: '0.1.11',
  features: { assistant: true, translation: ['en', 'es'], payments: 'off' },
};

// Each case loads the module afresh, as a page does once.
async function load() {
  vi.resetModules();
  return import('./serverSettings');
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__VELMORA_SERVER__;
  vi.unstubAllGlobals();
});

describe('the page settles its server before anything talks to it', () => {
  test('in the desktop app the shell’s settings win, with or without a usable server', async () => {
    (globalThis as Record<string, unknown>).__VELMORA_SERVER__ = {
      server: 'https://velmora.district.example',
      locked: true,
      discovery: DOCUMENT,
      problem: null,
    };
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    const { resolveServer } = await load();
    const state = await resolveServer();
    expect(state).toMatchObject({ server: DOCUMENT.api_url, locked: true, chosenByShell: true, problem: null });
    expect(state.discovery?.publishable_key).toBe('sb_publishable_district');
    expect(fetchSpy).not.toHaveBeenCalled();

    (globalThis as Record<string, unknown>).__VELMORA_SERVER__ = {
      server: 'http://127.0.0.1:1',
      locked: false,
      discovery: null,
      problem: 'unreachable',
    };
    const unusable = await (await load()).resolveServer();
    expect(unusable).toMatchObject({ server: 'http://127.0.0.1:1', discovery: null, problem: 'unreachable' });
  });

  test('the web build reads its own origin’s document, and keeps the build’s settings without one', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.resolve(new Response(JSON.stringify(DOCUMENT), { status: 200 }))),
    );
    const served = await (await load()).resolveServer();
    expect(served.discovery).toEqual(DOCUMENT);
    expect(served.chosenByShell).toBe(false);

    for (const answer of [new Response('<!doctype html>', { status: 200 }), new Response('', { status: 404 })]) {
      vi.stubGlobal(
        'fetch',
        vi.fn(() => Promise.resolve(answer)),
      );
      const { resolveServer, serverState } = await load();
      const before = serverState();
      expect(await resolveServer()).toEqual(before);
      expect(before.discovery?.api_url).toMatch(/^http/);
    }
  });
});
