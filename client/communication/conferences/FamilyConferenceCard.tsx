import { memo, useState } from 'react';
import { friendlyError } from '../../core/connection';
import { studentName, timeRange, useI18n } from '../../core/i18n';
import { Banner, Button, Card, Chip } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import type { Student } from '../../students';
import { useLocalizedClassItem } from '../signups/useLocalizedClassItem';
import { childrenInClass } from '../signups/sheetRules';
import styles from '../signups/Signups.module.css';
import { ConferenceHeader } from './ConferenceHeader';
import { familyTime, groupByDay, openTimes } from './conferenceRules';
import type { Conference } from './conferenceTypes';
import { slotTime } from './slotLabels';
import { useBookSlot } from './useBookSlot';
import { useCancelBooking } from './useCancelBooking';

/**
 * A conference as a family sees it: their child's time, or the open times to pick from.
 * `students` are the family's children the backend lets them read.
 */
export const FamilyConferenceCard = memo(function FamilyConferenceCard({
  conference,
  now,
  userId,
  students,
}: {
  conference: Conference;
  now: number;
  userId: string | undefined;
  students: readonly Student[];
}) {
  const { tr, lang } = useI18n();
  const children = childrenInClass(students, conference.class_id);
  const localized = useLocalizedClassItem(conference, 'conference', lang);
  const book = useBookSlot();
  const cancel = useCancelBooking();
  const [pickedChild, setPickedChild] = useState<string | null>(null);
  const [changing, setChanging] = useState(false);
  const [booking, setBooking] = useState<string | null>(null);
  const [failure, setFailure] = useState<unknown>(null);

  const child = children.find((c) => c.id === pickedChild) ?? children[0] ?? null;
  const childId = child?.id ?? null;
  const mine = familyTime(conference.meeting_slots, userId, childId);
  const open = openTimes(conference.meeting_slots, now);

  const bookTime = (slotId: string) => {
    setBooking(slotId);
    setFailure(null);
    book.mutate(
      { slotId, studentId: childId },
      {
        onSuccess: () => setChanging(false),
        onError: (error) => setFailure(error),
        onSettled: () => setBooking(null),
      },
    );
  };
  const cancelTime = (slotId: string) => {
    setFailure(null);
    cancel.mutate(slotId, { onSuccess: () => setChanging(false), onError: (error) => setFailure(error) });
  };

  return (
    <Card>
      <div className={styles.cardBody}>
        <ConferenceHeader conference={conference} localized={localized} />
        {children.length > 1 && (
          <div role="radiogroup" aria-label={tr('Which child?')} style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            {children.map((c) => (
              <Chip
                key={c.id}
                label={studentName(c)}
                selected={c.id === childId}
                onPress={() => {
                  setPickedChild(c.id);
                  setChanging(false);
                }}
              />
            ))}
          </div>
        )}
        {failure !== null && <Banner tone="danger" title={tr(friendlyError(failure))} />}
        {mine && (
          <Card tone="primary" padding="lg">
            <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
              <span style={textStyle('smallStrong', 'primary')}>{tr('Your time')}</span>
              <span style={textStyle('bodyStrong', 'text')}>{timeRange(mine.starts_at, mine.ends_at)}</span>
              <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
                {open.length > 0 && (
                  <Button
                    variant="secondary"
                    size="sm"
                    label={changing ? tr('Keep this time') : tr('Change time')}
                    onPress={() => setChanging((value) => !value)}
                  />
                )}
                <Button
                  variant="dangerSecondary"
                  size="sm"
                  label={tr('Cancel my time')}
                  loading={cancel.isPending}
                  onPress={() => cancelTime(mine.id)}
                />
              </div>
            </div>
          </Card>
        )}
        {(!mine || changing) &&
          (open.length > 0 ? (
            <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
              <p style={{ margin: 0, ...textStyle('body', 'text') }}>
                {changing
                  ? tr('Pick a new time. Your current time is freed for another family.')
                  : tr('Pick a time that works for you.')}
              </p>
              {groupByDay(open, lang).map((group) => (
                <section key={group.day} aria-label={group.day} className={styles.day}>
                  <h4 className={styles.dayTitle} style={textStyle('smallStrong', 'textMuted')}>
                    {group.day}
                  </h4>
                  <div className={styles.chips}>
                    {group.slots.map((slot) => (
                      <Chip
                        key={slot.id}
                        role="button"
                        label={slotTime(slot.starts_at, lang)}
                        accessibilityLabel={tr('Book {time} on {day}', {
                          time: slotTime(slot.starts_at, lang),
                          day: group.day,
                        })}
                        selected={booking === slot.id}
                        onPress={() => bookTime(slot.id)}
                      />
                    ))}
                  </div>
                </section>
              ))}
            </div>
          ) : (
            <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
              {tr('All the times are taken. Message your child’s teacher to find another time.')}
            </p>
          ))}
      </div>
    </Card>
  );
});
