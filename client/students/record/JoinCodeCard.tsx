import { useState } from 'react';
import { Copy, Send } from '../../core/pieces';
import { Button, Card } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { expiryDate, invitationText } from './recordRules';
import styles from './Record.module.css';
import type { JoinCode } from './useCreateInvite';

type Sharing = Navigator & { share?: (data: { text: string }) => Promise<void> };

// The desktop shell offers no share facility of its own, so the page's Web Share is the only one.
const shareFacility = () => (globalThis.navigator as Sharing | undefined)?.share?.bind(globalThis.navigator);

/** The join code created in this visit, with ways to pass it to the family. */
export function JoinCodeCard({ displayName, invite }: { displayName: string; invite: JoinCode }) {
  const [copied, setCopied] = useState(false);
  const share = shareFacility();
  return (
    <Card tone="primary" padding="lg">
      <p style={{ margin: 0, ...textStyle('body', 'text') }}>
        {`Share this code with ${displayName}’s parent or guardian. It works once and expires ${expiryDate(invite.expires_at)}.`}
      </p>
      <div className={styles.code}>{invite.code}</div>
      <div className={styles.buttons}>
        <Button
          label={copied ? 'Copied' : 'Copy code'}
          variant="secondary"
          size="sm"
          icon={<Copy size={16} />}
          onPress={() =>
            void globalThis.navigator?.clipboard?.writeText(invite.code).then(
              () => setCopied(true),
              () => {},
            )
          }
        />
        <Button
          label="Share invite"
          variant="secondary"
          size="sm"
          icon={<Send size={16} />}
          disabled={!share}
          onPress={() =>
            void share?.({ text: invitationText(displayName, invite.code, invite.expires_at) }).catch(() => {})
          }
        />
      </div>
    </Card>
  );
}
