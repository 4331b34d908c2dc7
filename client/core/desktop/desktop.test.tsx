import { render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { BRIDGE_GLOBAL, desktopNotify, isDesktopApp, listenForNotificationTaps, openExternal } from './bridge';
import { opensOutside, useDesktopLinkHandling } from './useDesktopLinkHandling';
import { registerCatalogue, setCurrentLanguage } from '../i18n/translate';
import { heldSummary, isQuietAt, quietStretches } from './quietHours';
import { firstName, onNewMessage, onNewPost } from './useDesktopNotifications';

type Call = [string, Record<string, unknown>];

/** A stand-in for the object the shell injects, recording every command the page invokes. */
function installBridge(reject = false) {
  const calls: Call[] = [];
  (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] = {
    core: {
      invoke: (command: string, args: Record<string, unknown>) => {
        calls.push([command, args]);
        // The shell rejects with the error's text, not an Error object.
        // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
        return reject ? Promise.reject('blocked') : Promise.resolve(null);
      },
    },
  };
  return calls;
}

function setAway(away: boolean) {
  vi.spyOn(document, 'hasFocus').mockReturnValue(!away);
}

afterEach(() => {
  delete (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL];
  vi.restoreAllMocks();
});

describe('commands', () => {
  test('without the bridge: a new tab for links, nothing for notifications', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(isDesktopApp()).toBe(false);
    openExternal('/privacy');
    expect(open).toHaveBeenCalledWith(new URL('/privacy', location.href).href, '_blank', 'noopener');
    expect(() => desktopNotify('t', 'b')).not.toThrow();
    expect(listenForNotificationTaps()()).toBeUndefined();
  });

  test('with the bridge: commands are invoked and refusals ignored', async () => {
    const calls = installBridge(true);
    expect(isDesktopApp()).toBe(true);
    openExternal('https://example.org/terms');
    desktopNotify('New message', 'New message from Ana');
    await Promise.resolve();
    expect(calls).toEqual([
      ['open_external', { url: 'https://example.org/terms' }],
      ['notify', { title: 'New message', body: 'New message from Ana' }],
    ]);
  });
});

describe('link interception', () => {
  const page = 'http://localhost:8081/home';
  test.each([
    ['https://example.org/a', 'https://example.org/a'],
    ['mailto:office@school.org', 'mailto:office@school.org'],
    ['https://localhost:8081/x', null],
    ['https://localhost:9000/x', 'https://localhost:9000/x'],
    ['http://example.org/', null],
    ['/students', null],
    ['http://localhost:8081/inside', null],
    ['tel:+15551234', null],
  ])('%s', (href, expected) => {
    expect(opensOutside(href, page)?.href ?? null).toBe(expected);
  });

  test('a click on an external link is handed to the shell, others proceed', () => {
    const calls = installBridge();
    function Root() {
      useDesktopLinkHandling();
      return (
        <>
          <a href="https://example.org/guide">
            <span>guide</span>
          </a>
          <a href="/inside">inside</a>
        </>
      );
    }
    const { getByText, unmount } = render(<Root />);
    const external = new MouseEvent('click', { bubbles: true, cancelable: true });
    getByText('guide').dispatchEvent(external);
    expect(external.defaultPrevented).toBe(true);
    const internal = new MouseEvent('click', { bubbles: true, cancelable: true });
    getByText('inside').dispatchEvent(internal);
    expect(internal.defaultPrevented).toBe(false);
    expect(calls).toEqual([['open_external', { url: 'https://example.org/guide' }]]);
    unmount();
    const afterUnmount = new MouseEvent('click', { bubbles: true, cancelable: true });
    document.body.appendChild(document.createElement('a')).setAttribute('href', 'https://example.org/');
    document.body.lastElementChild!.dispatchEvent(afterUnmount);
    expect(afterUnmount.defaultPrevented).toBe(false);
  });
});

describe('desktop notifications', () => {
  let calls: Call[];
  beforeEach(() => {
    calls = installBridge();
  });
  const me = 'user-me';
  const names: Record<string, string | null> = { ana: 'Ana María López', solo: 'Cher', blank: '', nameless: null };
  const lookup = (id: string) => Promise.resolve(firstName(id in names ? names[id] : undefined));

  test.each([
    ['a message from someone else while away', { sender_id: 'ana' }, true, ['New message', 'New message from Ana']],
    ['an urgent message', { sender_id: 'solo', urgent: true }, true, ['Urgent message', 'New message from Cher']],
    ['an empty name stays empty', { sender_id: 'blank' }, true, ['New message', 'New message from ']],
    ['a null name is someone', { sender_id: 'nameless' }, true, ['New message', 'New message from someone']],
    ['a missing profile is someone', { sender_id: 'stranger' }, true, ['New message', 'New message from someone']],
    ['my own message', { sender_id: me }, true, null],
    ['an auto-reply', { sender_id: 'ana', is_auto_reply: true }, true, null],
    ['no sender', { sender_id: null }, true, null],
    ['while the window has focus', { sender_id: 'ana' }, false, null],
  ])('%s', async (_case, row, away, expected) => {
    setAway(away);
    await onNewMessage(row, me, lookup);
    expect(calls).toEqual(expected ? [['notify', { title: expected[0], body: expected[1] }]] : []);
  });

  test.each([
    ['a class update', { author_id: 'ana', kind: 'announcement' }, true, 'Class update'],
    ['an urgent update', { author_id: 'ana', kind: 'urgent' }, true, 'Urgent update'],
    ['my own update', { author_id: me, kind: 'urgent' }, true, null],
    ['while the window has focus', { author_id: 'ana' }, false, null],
  ])('%s', (_case, row, away, title) => {
    setAway(away);
    onNewPost(row, me);
    expect(calls).toEqual(title ? [['notify', { title, body: 'A new update was shared with you' }]] : []);
  });

  test('a hidden page counts as away even with focus', () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    onNewPost({ author_id: 'ana' }, me);
    expect(calls).toHaveLength(1);
  });
});

describe('quiet hours', () => {
  // Quiet from 16:00 to 07:30 in Chicago and all weekend, as a teacher would set them.
  const evenings = {
    enabled: true,
    start: '16:00',
    end: '07:30',
    timeZone: 'America/Chicago',
    quietDays: [0, 6],
    autoReply: 'x',
  };
  const wednesdayAt = (time: string) => new Date(`2026-12-16T${time}:00-06:00`);

  test.each([
    ['after school', evenings, wednesdayAt('17:00'), true],
    ['before school, across midnight', evenings, wednesdayAt('07:29'), true],
    ['when school starts', evenings, wednesdayAt('07:30'), false],
    ['during school', evenings, wednesdayAt('12:00'), false],
    ['Saturday noon, a quiet day', evenings, new Date('2026-12-19T12:00:00-06:00'), true],
    ['switched off', { ...evenings, enabled: false }, wednesdayAt('17:00'), false],
    ['no settings', null, wednesdayAt('17:00'), false],
    ['start equals end', { ...evenings, end: '16:00', quietDays: [] }, wednesdayAt('17:00'), false],
  ])('%s', (_case, settings, at, quiet) => {
    expect(isQuietAt(settings, at)).toBe(quiet);
  });

  let calls: Call[];
  beforeEach(() => {
    calls = installBridge();
    setAway(true);
  });
  const lookup = () => Promise.resolve('Ana');

  test('in quiet time only urgent messages and updates notify', async () => {
    await onNewMessage({ sender_id: 'ana' }, 'me', lookup, true);
    onNewPost({ author_id: 'ana', kind: 'announcement' }, 'me', true);
    onNewPost({ author_id: 'ana', kind: 'daily_report' }, 'me', true);
    expect(calls).toEqual([]);
    await onNewMessage({ sender_id: 'ana', urgent: true }, 'me', lookup, true);
    onNewPost({ author_id: 'ana', kind: 'urgent' }, 'me', true);
    expect(calls.map(([, args]) => args.title)).toEqual(['Urgent message', 'Urgent update']);
  });

  test.each([
    [{ messages: 3, updates: 1 }, '3 messages and 1 class update while you were away'],
    [{ messages: 1, updates: 0 }, '1 message while you were away'],
    [{ messages: 0, updates: 2 }, '2 class updates while you were away'],
    [{ messages: 0, updates: 0 }, null],
  ])('what was held: %o', (held, body) => {
    expect(heldSummary(held)?.body ?? null).toBe(body);
  });

  test('the summary speaks the display language with its plurals', () => {
    registerCatalogue('ru', {
      '{count} messages': {
        one: '{count} сообщение',
        few: '{count} сообщения',
        many: '{count} сообщений',
        other: '{count} сообщения',
      },
      '{count} class updates': {
        one: '{count} новость',
        few: '{count} новости',
        many: '{count} новостей',
        other: '{count} новости',
      },
      '{items} while you were away': '{items}, пока вас не было',
    });
    setCurrentLanguage('ru');
    try {
      expect(heldSummary({ messages: 5, updates: 2 })?.body).toBe('5 сообщений и 2 новости, пока вас не было');
    } finally {
      setCurrentLanguage('en');
    }
  });

  test('a quiet stretch is reported once, with the moment it was first seen', () => {
    const stretches = quietStretches();
    const at = (minute: number) => new Date(Date.UTC(2026, 11, 16, 22, minute));
    expect([false, true, true, false, false, true, false].map((quiet, i) => stretches.step(quiet, at(i)))).toEqual([
      null,
      null,
      null,
      at(1),
      null,
      null,
      at(5),
    ]);
  });
});
