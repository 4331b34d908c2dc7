import { useI18n } from '../../core/i18n';
import { CalendarDays } from '../../core/pieces';
import { ItemHeader, joinPresent } from '../signups/SheetPieces';
import type { Conference, ConferenceTranslation } from './conferenceTypes';

/** Title, "class · Where: place" and the note, in the reader's language when one is given. */
export function ConferenceHeader({
  conference,
  localized,
}: {
  conference: Conference;
  localized?: ConferenceTranslation | null;
}) {
  const { tr } = useI18n();
  return (
    <ItemHeader
      icon={<CalendarDays size={20} />}
      title={localized?.title ?? conference.title}
      subtitle={joinPresent([
        conference.classes?.name,
        conference.location && tr('Where: {place}', { place: conference.location }),
      ])}
      details={conference.notes ? (localized?.notes ?? conference.notes) : null}
    />
  );
}
