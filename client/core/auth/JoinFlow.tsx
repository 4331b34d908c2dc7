import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { friendlyError } from '../connection/friendlyError';
import { useI18n } from '../i18n/I18nProvider';
import { useMe } from '../identity/useMe';
import { useSetActiveOrg } from '../identity/useSetActiveOrg';
import { Button } from '../ui/Button';
import { Card } from '../ui/Card';
import { Banner } from '../ui/Feedback';
import { TextField } from '../ui/TextField';
import { textStyle } from '../ui/textStyle';
import styles from './JoinFlow.module.css';
import { cleanJoinCode, JOIN_CODE_LENGTH, offersClassroomMove, ownClassroom } from './joinCode';
import { useAcceptInvite } from './useAcceptInvite';
import { useMoveClassroom } from './useMoveClassroom';

export interface JoinFlowProps {
  initialCode?: string | null;
  autoSubmit?: boolean;
  onDone?: () => void;
}

function Joined({ joinedId, onDone }: { joinedId: string; onDone?: () => void }) {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const me = useMe().data;
  const setActiveOrg = useSetActiveOrg();
  const move = useMoveClassroom();
  const joined = me?.memberships.find((m) => m.org_id === joinedId);

  const finish = async () => {
    await setActiveOrg(joinedId);
    onDone?.();
    void navigate('/', { replace: true });
  };

  if (!joined) return <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>{tr('Finishing up…')}</p>;

  const org = joined.organizations?.name ?? tr('your school');
  const classroom = ownClassroom(me?.memberships ?? []);
  const welcome = <Banner tone="success" title={tr('You’ve joined {org}', { org })} />;
  if (!offersClassroomMove(joined, classroom)) {
    return (
      <>
        {welcome}
        <Button label={tr('Continue')} size="lg" onPress={() => void finish()} />
      </>
    );
  }
  return (
    <>
      {welcome}
      <Card>
        <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>
          {tr('Bring your classroom into {org}?', { org })}
        </h2>
        <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
          {tr(
            '“{classroom}” can move into {org} with everything in it: your classes, students, families, messages, photos and IEP drafts. Nothing needs to be re-entered.',
            {
              classroom: classroom.organizations?.name ?? '',
              org,
            },
          )}
        </p>
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          {tr(
            'Families stay connected and get a short note that the classroom is now part of {org}. Your district’s settings, like how long messages are kept, will apply. District admins still won’t see your students.',
            { org },
          )}
        </p>
        {move.isError && <Banner tone="danger" title={tr(friendlyError(move.error))} />}
        <Button
          label={tr('Bring it over')}
          size="lg"
          loading={move.isPending}
          onPress={() =>
            move.mutate(
              { personalOrgId: classroom.org_id, targetOrgId: joinedId, schoolId: joined.school_id ?? null },
              { onSuccess: () => void finish() },
            )
          }
        />
        <Button
          label={tr('Keep it separate')}
          variant="secondary"
          disabled={move.isPending}
          onPress={() => void finish()}
        />
      </Card>
    </>
  );
}

/** The join-code form, and what follows a successful join. */
export function JoinFlow({ initialCode, autoSubmit = false, onDone }: JoinFlowProps) {
  const { tr } = useI18n();
  const [text, setText] = useState(() => (initialCode ?? '').toUpperCase());
  const accept = useAcceptInvite();
  const submitted = useRef(false);
  const code = cleanJoinCode(text);
  const complete = code.length === JOIN_CODE_LENGTH;

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (!complete || accept.isPending) return;
    accept.mutate(code);
  };

  useEffect(() => {
    if (submitted.current) return;
    submitted.current = true;
    if (autoSubmit && complete) accept.mutate(code);
    // Only the code as first shown is ever sent by itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (accept.isSuccess) return <Joined joinedId={accept.data} onDone={onDone} />;

  return (
    <form onSubmit={submit} noValidate style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      {accept.isError && <Banner tone="danger" title={tr(friendlyError(accept.error))} />}
      <div className={styles.code}>
        <TextField
          label={tr('Join code')}
          placeholder="ABCD-1234"
          dir="ltr"
          autoCapitalize="characters"
          autoCorrect="off"
          spellCheck={false}
          maxLength={9}
          value={text}
          onChangeText={(typed) => setText(typed.toUpperCase())}
        />
      </div>
      <Button type="submit" label={tr('Join')} size="lg" loading={accept.isPending} disabled={!complete} />
    </form>
  );
}
