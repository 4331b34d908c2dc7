import type { QueryClient } from '@tanstack/react-query';

// Removing or restoring a student, or a family member, changes what every screen that shows
// students, classes, the feed, conversations or a team may list, so all six refresh together.
const STUDENT_LISTS = ['students', 'archived-students', 'classes', 'feed', 'conversations', 'team'] as const;

export function invalidateStudentLists(queryClient: QueryClient): Promise<unknown> {
  return Promise.all(STUDENT_LISTS.map((word) => queryClient.invalidateQueries({ queryKey: [word] })));
}
