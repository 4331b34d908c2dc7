import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { beforeEach, describe, expect, test } from 'vitest';
import { House, MessageCircle } from '../core/pieces/icons';
import { ThemeProvider } from '../core/theme/ThemeProvider';
import { LAZY, meWith, renderApp, setWindowWidth, storeSession, stored, TEST_USER_ID } from './renderApp.testkit';
import { TabButton } from '../core/navigation/TabButton';

const PASSWORD_ONLY = { currentLevel: 'aal1', nextLevel: 'aal1' };

storeSession({ full_name: 'Ana Ruiz', intended_role: 'staff' });
beforeEach(() => {
  stored.delete('velmora.pending-join');
  setWindowWidth(1280);
});

const mainTabs = async () => {
  const nav = await screen.findByRole('navigation', { name: 'Main' }, LAZY);
  return within(nav)
    .getAllByRole('link')
    .map((link) => link.getAttribute('aria-label'));
};

describe('guards once signed in', () => {
  test('signing in on the sign-in screen lands on home', async () => {
    const { router } = renderApp('/sign-in', { me: meWith('guardian'), mfa: PASSWORD_ONLY });
    expect(await mainTabs()).toEqual([
      'Home',
      'Messages',
      'Sign-ups',
      'Resources',
      'More',
      'Ana Ruiz, Lincoln Elementary, More',
    ]);
    expect(router.state.location.pathname).toBe('/');
  });

  test('a remembered deep link opens once inside', async () => {
    const { router, queryClient } = renderApp('/student/42?tab=team', {
      me: meWith('case_manager'),
      mfa: PASSWORD_ONLY,
    });
    // An empty roster: the record opens and says that student 42 isn't available.
    queryClient.setQueryData(['students', 'org-1'], []);
    expect(await screen.findByRole('heading', { name: 'This student isn’t available.' }, LAZY)).toBeTruthy();
    expect(router.state.location.pathname + router.state.location.search).toBe('/student/42?tab=team');
  });

  test('a pending join code wins over a remembered address and is taken once', async () => {
    stored.set('velmora.pending-join', 'ABCD1234');
    const { router } = renderApp('/student/42', { me: meWith('case_manager'), mfa: PASSWORD_ONLY });
    expect(await screen.findByRole('heading', { name: 'Join with a code' }, LAZY)).toBeTruthy();
    expect(router.state.location.search).toBe('?code=ABCD1234');
    expect(stored.get('velmora.pending-join')).toBe('');
  });

  test('a workspace that requires two-step holds its staff on onboarding', async () => {
    const { router } = renderApp('/students', { me: meWith('case_manager', { requireMfa: true }), mfa: PASSWORD_ONLY });
    expect(await screen.findByRole('heading', { name: 'Secure your account' }, LAZY)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeTruthy();
    expect(screen.queryByRole('radiogroup', { name: 'How are you joining?' })).toBeNull();
    expect(router.state.location.pathname).toBe('/onboarding');
    await router.navigate('/reset-password');
    expect(await screen.findByRole('heading', { name: 'Choose a new password' }, LAZY)).toBeTruthy();
  });

  test('an enrolled factor must be confirmed even without a workspace requirement', async () => {
    renderApp('/', { me: meWith('case_manager'), mfa: { currentLevel: 'aal1', nextLevel: 'aal2' } });
    expect(await screen.findByRole('heading', { name: 'Confirm it’s you' }, LAZY)).toBeTruthy();
  });

  test('a user without a workspace starts on their classroom with the name from sign-up', async () => {
    renderApp('/messages', { me: meWith(null), mfa: PASSWORD_ONLY });
    expect(await screen.findByRole('heading', { name: 'Set up your classroom' }, LAZY)).toBeTruthy();
    expect(screen.getByLabelText<HTMLInputElement>('Workspace name').value).toBe("Ruiz's Classroom");
    fireEvent.change(screen.getByLabelText('Workspace name'), { target: { value: ' R ' } });
    expect(screen.getByRole('button', { name: 'Create workspace' }).hasAttribute('disabled')).toBe(true);
  });
});

test('staff without a second step see the reminder on home until they snooze it for three days', async () => {
  renderApp('/', { me: meWith('case_manager'), mfa: PASSWORD_ONLY });
  const snooze = await screen.findByRole('button', { name: 'Remind me later' }, LAZY);
  expect(screen.getByText('Protect your students’ information')).toBeTruthy();
  const before = Date.now();
  fireEvent.click(snooze);
  expect(screen.queryByText('Protect your students’ information')).toBeNull();
  await waitFor(() =>
    expect(Number(stored.get(`velmora.two-step-reminder.${TEST_USER_ID}`))).toBeGreaterThanOrEqual(
      before + 259_200_000,
    ),
  );
});

describe('the signed-in frame', () => {
  test.each<[string, number, string[]]>([
    ['district_admin', 1280, ['Home', 'Staff', 'Schools', 'More']],
    ['school_admin', 600, ['Home', 'Staff', 'More']],
    // Seven tabs do not fit a narrow bar; the market tab's button goes.
    ['case_manager', 600, ['Home', 'Messages', 'Students', 'Sign-ups', 'IEP Assistant', 'More']],
  ])('%s at width %i', async (role, width, expected) => {
    setWindowWidth(width);
    renderApp('/', { me: meWith(role as never), mfa: PASSWORD_ONLY });
    expect((await mainTabs()).slice(0, expected.length)).toEqual(expected);
    expect(screen.getByRole('link', { name: 'Home' }).getAttribute('aria-current')).toBe('page');
  });

  test('the floating action follows the role and the tab', async () => {
    setWindowWidth(600);
    const { router } = renderApp('/', { me: meWith('guardian'), mfa: PASSWORD_ONLY });
    await mainTabs();
    expect(screen.queryByRole('button', { name: 'New update' })).toBeNull();
    await router.navigate('/messages');
    fireEvent.click(await screen.findByRole('button', { name: 'New message' }, LAZY));
    await waitFor(() => expect(router.state.location.pathname).toBe('/conversation/new'));
  });

  test('a tab outside the role leads home', async () => {
    const { router } = renderApp('/schools', { me: meWith('school_admin'), mfa: PASSWORD_ONLY });
    await mainTabs();
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
  });

  test('the unread badge caps its text and announces the count', () => {
    const router = createMemoryRouter([
      {
        path: '/',
        element: (
          <ThemeProvider scheme="light">
            <TabButton
              tab={{ name: 'messages', path: '/messages', label: 'Messages', icon: MessageCircle }}
              active={false}
              wide
              count={12}
            />
            <TabButton tab={{ name: 'index', path: '/', label: 'Home', icon: House }} active wide count={0} />
          </ThemeProvider>
        ),
      },
    ]);
    render(<RouterProvider router={router} />);
    // The badge's digits are drawn by the style sheet from data-count, so they stay out of the name.
    const messages = screen.getByRole('link', { name: 'Messages, 12 unread' });
    expect(messages.textContent).toBe('Messages');
    expect(messages.querySelector('[data-count]')?.getAttribute('data-count')).toBe('9+');
    expect(screen.getByRole('link', { name: 'Home' }).textContent).toBe('Home');
  });
});
