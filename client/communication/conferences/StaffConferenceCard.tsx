import { memo, useState } from 'react';
import { friendlyError } from '../../core/connection';
import { useI18n } from '../../core/i18n';
import { Badge, Banner, Button, Card, ConfirmDialog, Divider } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { fullStudentName } from '../../students';
import styles from '../signups/Signups.module.css';
import { ConferenceHeader } from './ConferenceHeader';
import { conferenceFinished, groupByDay, hasStarted } from './conferenceRules';
import type { Conference, MeetingSlot } from './conferenceTypes';
import { slotTime } from './slotLabels';
import { useCancelBooking } from './useCancelBooking';
import { useDeleteConference } from './useDeleteConference';

// A staff tool: texts are shown as written.

function bookingLine(slot: MeetingSlot): string {
  const who = slot.student ? fullStudentName(slot.student) : 'Booked';
  return slot.booker?.full_name ? `${who} · ${slot.booker.full_name}` : who;
}

/** A conference as its teachers see it: who booked which time, freeing a time, cancelling all. */
export const StaffConferenceCard = memo(function StaffConferenceCard({
  conference,
  now,
}: {
  conference: Conference;
  now: number;
}) {
  const { lang } = useI18n();
  const time = (when: string) => slotTime(when, lang);
  const free = useCancelBooking();
  const remove = useDeleteConference();
  const [freeing, setFreeing] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const slots = conference.meeting_slots;
  const booked = slots.filter((slot) => slot.booked_by).length;
  const families = booked;

  return (
    <Card>
      <div className={styles.cardBody}>
        <ConferenceHeader conference={conference} />
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <Badge label={`${booked} of ${slots.length} times booked`} tone={booked > 0 ? 'success' : 'neutral'} />
          {conferenceFinished(slots, now) && <Badge label="Finished" />}
        </div>
        {free.error && <Banner tone="danger" title={friendlyError(free.error)} />}
        {groupByDay(slots, lang).map((group) => {
          const taken = group.slots.filter((slot) => slot.booked_by);
          const open = group.slots.filter((slot) => !slot.booked_by);
          return (
            <section key={group.day} aria-label={group.day} className={styles.day}>
              <h4 className={styles.dayTitle} style={textStyle('smallStrong', 'textMuted')}>
                {group.day}
              </h4>
              {taken.map((slot, index) => (
                <div key={slot.id}>
                  {index > 0 && <Divider />}
                  <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8, paddingBlock: 4 }}>
                    <span style={{ flex: '1 1 220px', ...textStyle('body', 'text') }}>
                      <strong>{`${time(slot.starts_at)} – ${time(slot.ends_at)}`}</strong>
                      {` ${bookingLine(slot)}`}
                    </span>
                    {!hasStarted(slot, now) && (
                      <Button
                        variant="ghost"
                        size="sm"
                        label="Free this time"
                        accessibilityLabel={`Free ${time(slot.starts_at)} on ${group.day}`}
                        loading={free.isPending && freeing === slot.id}
                        onPress={() => {
                          setFreeing(slot.id);
                          free.mutate(slot.id, { onSettled: () => setFreeing(null) });
                        }}
                      />
                    )}
                  </div>
                </div>
              ))}
              {open.length > 0 && (
                <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
                  {(taken.length > 0 ? 'Still open: ' : 'Open: ') + open.map((slot) => time(slot.starts_at)).join(', ')}
                </p>
              )}
            </section>
          );
        })}
        <div>
          <Button
            variant="dangerSecondary"
            size="sm"
            label="Cancel conferences"
            onPress={() => {
              remove.reset();
              setConfirming(true);
            }}
          />
        </div>
      </div>
      <ConfirmDialog
        visible={confirming}
        tone="danger"
        title={`Cancel “${conference.title}”?`}
        body={
          families === 0
            ? 'All of its times are removed.'
            : families === 1
              ? '1 family has booked a time. Their bookings are removed, so let them know.'
              : `${families} families have booked a time. Their bookings are removed, so let them know.`
        }
        confirmLabel="Cancel conferences"
        cancelLabel="Keep"
        loading={remove.isPending}
        error={remove.error ? friendlyError(remove.error) : null}
        onConfirm={() => remove.mutate(conference.id, { onSuccess: () => setConfirming(false) })}
        onCancel={() => setConfirming(false)}
      />
    </Card>
  );
});
