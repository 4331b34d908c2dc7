import { fireEvent, screen, waitFor } from '@testing-library/react';
import { expect, test } from 'vitest';
import { LAZY, renderApp, stored } from './renderApp.testkit';

test('a deep link opened while signed out shows the welcome screen', async () => {
  const { router } = renderApp('/student/42?tab=team');
  expect(await screen.findByRole('heading', { name: 'Welcome to Velmora' }, LAZY)).toBeTruthy();
  expect(router.state.location.pathname).toBe('/');
});

test('an app screen and onboarding are out of reach, the reset screen is not', async () => {
  const { router } = renderApp('/onboarding');
  await screen.findByRole('heading', { name: 'Welcome to Velmora' }, LAZY);
  await router.navigate('/reset-password');
  expect(await screen.findByRole('heading', { name: 'Link expired' }, LAZY)).toBeTruthy();
});

test('the welcome cards open sign-up on their own path', async () => {
  const { router } = renderApp('/');
  fireEvent.click(await screen.findByRole('button', { name: /^I’m a parent or family member\. / }, LAZY));
  expect(await screen.findByRole('heading', { name: 'Join your child’s class' }, LAZY)).toBeTruthy();
  expect(router.state.location.search).toBe('?as=family');
});

test('sign-in checks the form before calling the backend', async () => {
  renderApp('/sign-in');
  fireEvent.change(await screen.findByLabelText('Email', {}, LAZY), { target: { value: '  ana@lincoln.k12.org ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
  expect(await screen.findByText('Enter your password', {}, LAZY)).toBeTruthy();
  // A backend call would fail at once on the closed port and raise the offline banner.
  await new Promise((resolve) => setTimeout(resolve, 100));
  expect(screen.queryByText(/offline/)).toBeNull();
});

test('forgot password asks for the e-mail address first', async () => {
  renderApp('/sign-in');
  fireEvent.click(await screen.findByRole('button', { name: 'Forgot password?' }, LAZY));
  expect(await screen.findByText('Enter your email first, then tap “Forgot password”.', {}, LAZY)).toBeTruthy();
});

test('sign-up shows one message per field, then asks for the age confirmation', async () => {
  renderApp('/sign-up?as=district');
  fireEvent.change(await screen.findByLabelText('Your full name', {}, LAZY), { target: { value: ' A ' } });
  fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'short' } });
  fireEvent.click(screen.getByRole('button', { name: 'Create account' }));
  expect(await screen.findByText('Please enter your name', {}, LAZY)).toBeTruthy();
  expect(screen.getByText('Enter a valid email')).toBeTruthy();
  expect(screen.getByText('Include a number')).toBeTruthy();
  expect(screen.queryByText('Use at least 12 characters')).toBeNull();

  fireEvent.change(screen.getByLabelText('Your full name'), { target: { value: 'Ana Ruiz' } });
  fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'ana@lincoln.k12.org' } });
  fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'correcthorse12' } });
  fireEvent.click(screen.getByRole('button', { name: 'Create account' }));
  expect(await screen.findByText('Please confirm you’re 18 or older.', {}, LAZY)).toBeTruthy();
});

test.each([
  ['another host', 'https://evil.example/auth/v1/verify?token=t&type=signup'],
  ['another path', 'http://127.0.0.1:54321/auth/v1/logout?type=signup'],
  ['a relative address', '/auth/v1/verify?type=signup'],
  ['nothing', ''],
])('the e-mail link page refuses %s', async (_case, next) => {
  renderApp(`/confirm?next=${encodeURIComponent(next)}`);
  expect(await screen.findByRole('heading', { name: 'This link doesn’t work' }, LAZY)).toBeTruthy();
  expect(screen.queryByRole('button', { name: 'Confirm my email' })).toBeNull();
});

test.each([
  ['recovery', 'Reset your password', 'Continue'],
  ['signup', 'Confirm your email', 'Confirm my email'],
  ['unheard-of', 'Confirm your email', 'Confirm my email'],
  ['invite', 'Accept your invitation', 'Accept invitation'],
])('the e-mail link page names a %s link and waits for a press', async (type, title, button) => {
  const next = `http://127.0.0.1:54321/auth/v1/verify?token=t&type=${type}&redirect_to=x`;
  const { router } = renderApp(`/confirm?next=${encodeURIComponent(next)}`);
  expect(await screen.findByRole('heading', { name: title }, LAZY)).toBeTruthy();
  expect(screen.getByRole('button', { name: button })).toBeTruthy();
  expect(router.state.location.pathname).toBe('/confirm');
});

test('a join link opened while signed out keeps its code for after sign-in', async () => {
  renderApp('/join?code=ABCD1234');
  expect(await screen.findByRole('heading', { name: 'You’re invited to Velmora' }, LAZY)).toBeTruthy();
  await waitFor(() => expect(stored.get('velmora.pending-join')).toBe('ABCD1234'));
});
