import { Navigate, type RouteObject } from 'react-router';
import type { RouteHandle } from '../core/navigation/routeHandle';
import { GuardedRoot } from '../core/navigation/GuardedRoot';
import { provideUnreadCount } from '../core/navigation/useUnreadCount';
import { prefetchOnApproach } from './prefetchOnApproach';

type Lazy = NonNullable<RouteObject['lazy']>;

function screen(path: string | undefined, group: RouteHandle['group'], load: Lazy, modal = false): RouteObject {
  const handle: RouteHandle = { group, ...(modal ? { modal } : {}) };
  return path === undefined ? { index: true, handle, lazy: load } : { path, handle, lazy: load };
}

const signedOut: RouteObject[] = [
  screen('sign-in', 'signed-out', async () => ({
    Component: (await import('../core/auth/SignInScreen')).SignInScreen,
  })),
  screen('sign-up', 'signed-out', async () => ({
    Component: (await import('../core/auth/SignUpScreen')).SignUpScreen,
  })),
  screen('reset-password', 'always', async () => ({
    Component: (await import('../core/auth/ResetPasswordScreen')).ResetPasswordScreen,
  })),
  screen('server', 'always', async () => ({
    Component: (await import('../core/server/ServerRoute')).ServerRoute,
  })),
  screen('confirm', 'join', async () => ({
    Component: (await import('../core/auth/ConfirmLinkScreen')).ConfirmLinkScreen,
  })),
  screen('join', 'join', async () => ({ Component: (await import('../core/auth/JoinScreen')).JoinScreen })),
  screen('onboarding', 'onboarding', async () => ({
    Component: (await import('../core/onboarding/OnboardingScreen')).OnboardingScreen,
  })),
];

const loadMarket: Lazy = async () => ({
  Component: (await (await import('../marketplace')).loadMarketScreen()).MarketScreen,
});
prefetchOnApproach('/market', loadMarket);

// The tab screens share the signed-in frame; "/" is the welcome screen until someone signs in.
const tabs: RouteObject = {
  lazy: async () => {
    const [{ TabFrameRoute }, { useUnreadConversations }] = await Promise.all([
      import('../core/navigation/TabFrame'),
      import('../communication/frame'),
    ]);
    // The messages tab's badge counts the unread conversations of the active workspace. The
    // count reads data, so it loads with the frame rather than with the sign-in screen.
    provideUnreadCount(useUnreadConversations);
    return { Component: TabFrameRoute };
  },
  children: [
    screen(undefined, 'root', async () => ({ Component: (await import('./RootIndex')).RootIndex })),
    screen('messages', 'app', async () => ({
      Component: (await (await import('../communication')).loadConversationsScreen()).ConversationsScreen,
    })),
    screen('students', 'app', async () => ({
      Component: (await (await import('../students')).loadStudentsScreen()).StudentsScreen,
    })),
    screen('signups', 'app', async () => ({
      Component: (await (await import('../communication')).loadSignupsScreen()).SignupsScreen,
    })),
    screen('iep', 'app', async () => ({ Component: (await (await import('../students')).loadIepScreen()).IepScreen })),
    screen('market', 'app', loadMarket),
    screen('more', 'app', async () => ({
      Component: (await (await import('../students')).loadMoreScreen()).MoreScreen,
    })),
    screen('staff', 'app', async () => ({
      Component: (await (await import('../students')).loadStaffScreen()).StaffScreen,
    })),
    screen('schools', 'app', async () => ({
      Component: (await (await import('../students')).loadSchoolsScreen()).SchoolsScreen,
    })),
  ],
};

const appScreens: RouteObject[] = [
  screen(
    'conversation/new',
    'app',
    async () => ({
      Component: (await (await import('../communication')).loadNewConversationScreen()).NewConversationScreen,
    }),
    true,
  ),
  screen('conversation/:id', 'app', async () => ({
    Component: (await (await import('../communication')).loadConversationScreen()).ConversationScreen,
  })),
  screen(
    'post/new',
    'app',
    async () => ({ Component: (await (await import('../communication')).loadComposerScreen()).ComposerScreen }),
    true,
  ),
  screen(
    'student/new',
    'app',
    async () => ({ Component: (await (await import('../students')).loadAddStudentScreen()).AddStudentScreen }),
    true,
  ),
  screen('student/:id', 'app', async () => ({
    Component: (await (await import('../students')).loadStudentRecordScreen()).StudentRecordScreen,
  })),
  screen(
    'draft/new',
    'app',
    async () => ({ Component: (await (await import('../students')).loadNewDraftScreen()).NewDraftScreen }),
    true,
  ),
  screen('draft/:id', 'app', async () => ({
    Component: (await (await import('../students')).loadDraftScreen()).DraftScreen,
  })),
  screen('activity', 'app', async () => ({
    Component: (await (await import('../communication')).loadActivityLogScreen()).ActivityLogScreen,
  })),
  screen('security', 'app', async () => ({ Component: (await import('../students')).SecurityScreen }), true),
  screen(
    'listing/edit',
    'app',
    async () => ({ Component: (await (await import('../marketplace')).loadListingEditorScreen()).ListingEditorScreen }),
    true,
  ),
  screen('listing/review', 'app', async () => ({
    Component: (await (await import('../marketplace')).loadModerationScreen()).ModerationScreen,
  })),
  screen('listing/:id', 'app', async () => ({
    Component: (await (await import('../marketplace')).loadListingScreen()).ListingScreen,
  })),
  screen('seller/:id', 'app', async () => ({
    Component: (await (await import('../marketplace')).loadSellerScreen()).SellerScreen,
  })),
  screen(
    'community/new',
    'app',
    async () => ({
      Component: (await (await import('../communication')).loadNewCommunityPostScreen()).NewCommunityPostScreen,
    }),
    true,
  ),
  screen('community/:id', 'app', async () => ({
    Component: (await (await import('../communication')).loadCommunityPostScreen()).CommunityPostScreen,
  })),
  screen(
    'conference/new',
    'app',
    async () => ({
      Component: (await (await import('../communication')).loadNewConferenceScreen()).NewConferenceScreen,
    }),
    true,
  ),
  screen(
    'signup/new',
    'app',
    async () => ({
      Component: (await (await import('../communication')).loadNewSignupSheetScreen()).NewSignupSheetScreen,
    }),
    true,
  ),
  screen('positive-notes', 'app', async () => ({
    Component: (await (await import('../students')).loadPositiveNotesScreen()).PositiveNotesScreen,
  })),
  screen('family-reach', 'app', async () => ({
    Component: (await (await import('../students')).loadFamilyReachScreen()).FamilyReachScreen,
  })),
  screen('contact-log', 'app', async () => ({
    Component: (await (await import('../students')).loadContactLogScreen()).ContactLogScreen,
  })),
];

const children: RouteObject[] = [...signedOut, tabs, ...appScreens];

// The kit gallery exists only in development builds, for screenshots of every element.
if (import.meta.env.DEV) {
  children.push(
    screen('dev/kit', 'always', async () => ({ Component: (await import('../core/gallery/KitGallery')).KitGallery })),
  );
}

// Any other address leads to the entry screen of the current state.
children.push({ path: '*', handle: { group: 'root' } satisfies RouteHandle, element: <Navigate to="/" replace /> });

export const appRoutes: RouteObject[] = [{ path: '/', Component: GuardedRoot, children }];
