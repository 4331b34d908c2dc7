import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { isDesktopApp } from '../../core/desktop/bridge';
import { useWindowWidth } from '../../core/theme/interaction';
import { Button } from '../../core/ui/Button';
import { Card } from '../../core/ui/Card';
import { LoadingState } from '../../core/ui/Feedback';
import { Divider } from '../../core/ui/Headers';
import { LoadError } from '../../core/pieces/LoadError';
import { textStyle } from '../../core/ui/textStyle';
import { CodeEntry } from './CodeEntry';
import { totpEnrollmentKey, useTotpEnrollment } from './factors';
import { groupSecret, qrSvg } from './twoStepRules';

const NARROW_BELOW = 700;

function onAppleMobile(): boolean {
  return /iPhone|iPad/.test(globalThis.navigator?.userAgent ?? '');
}

/** Asks the system to open the provisioning URI; false when that cannot be done from here. */
function openInAuthenticator(uri: string): boolean {
  // The desktop shell hands only https and mailto to the system, so the QR code has to do.
  if (isDesktopApp()) return false;
  try {
    globalThis.location.href = uri;
    return true;
  } catch {
    return false;
  }
}

function QrCode({ dataUri, caption }: { dataUri: string; caption: string }) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8, alignItems: 'flex-start' }}>
      <p style={{ margin: 0, ...textStyle('small', 'text') }}>{caption}</p>
      {/* Drawn as an image, never inlined, so nothing in the SVG text can run in the page. */}
      <img
        src={`data:image/svg+xml;charset=utf-8,${encodeURIComponent(qrSvg(dataUri))}`}
        alt="QR code for your authenticator app"
        width={220}
        height={220}
        style={{ padding: 16, background: '#FFFFFF', borderRadius: 16 }}
      />
    </div>
  );
}

function CopyKey({ secret }: { secret: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <Button
      label={copied ? 'Copied' : 'Copy key'}
      variant="secondary"
      size="sm"
      onPress={() =>
        void globalThis.navigator?.clipboard?.writeText(secret).then(
          () => setCopied(true),
          () => {},
        )
      }
    />
  );
}

/** Enrols a new authenticator and confirms it with its first code. */
export function AuthenticatorSetup({
  onVerified,
  onUsePasskey,
}: {
  onVerified: () => void;
  onUsePasskey?: () => void;
}) {
  const queryClient = useQueryClient();
  const enrollment = useTotpEnrollment();
  const narrow = useWindowWidth() < NARROW_BELOW;
  const [qrShown, setQrShown] = useState(false);

  if (enrollment.isPending) return <LoadingState label="Preparing your code" />;
  if (enrollment.isError) return <LoadError error={enrollment.error} onRetry={() => enrollment.refetch()} />;
  const { factorId, qr_code: qrCode, secret, uri } = enrollment.data;
  const showQr = !narrow || qrShown;

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <Card>
        <p style={{ margin: 0, ...textStyle('bodyStrong', 'text') }}>1. Add Velmora to an authenticator app</p>
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
          {onAppleMobile()
            ? 'On iPhone, nothing to download: tap the button and your built-in Passwords app saves the code.'
            : 'Any authenticator works: Google Authenticator, Microsoft Authenticator, 1Password, or the Passwords app on iPhone and Mac.'}
        </p>
        {narrow && (
          <Button
            label="Add to my authenticator app"
            size="lg"
            onPress={() => setQrShown(!openInAuthenticator(uri) || qrShown)}
          />
        )}
        {showQr ? (
          <QrCode
            dataUri={qrCode}
            caption={
              narrow
                ? 'On another device, scan this code:'
                : 'Scan this code with your phone’s camera or authenticator app:'
            }
          />
        ) : (
          <div style={{ alignSelf: 'flex-start' }}>
            <Button
              label="Show a QR code to scan from another device"
              variant="ghost"
              size="sm"
              onPress={() => setQrShown(true)}
            />
          </div>
        )}
        <Divider />
        <p style={{ margin: 0, ...textStyle('small', 'text') }}>
          Can’t scan or tap? In your authenticator, choose “Enter a setup key” and paste this key (account: your email,
          type: time-based):
        </p>
        <p
          style={{
            margin: 0,
            ...textStyle('bodyStrong', 'text'),
            fontFamily: 'monospace',
            userSelect: 'text',
            overflowWrap: 'anywhere',
          }}
        >
          {groupSecret(secret)}
        </p>
        <div style={{ alignSelf: 'flex-start' }}>
          <CopyKey secret={secret} />
        </div>
        {narrow && (
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
            No authenticator on this phone? Get Google Authenticator or Microsoft Authenticator free from your app
            store, then come back here.
          </p>
        )}
      </Card>
      <CodeEntry
        label="2. Enter the 6-digit code it shows"
        factorId={factorId}
        onVerified={() => {
          queryClient.removeQueries({ queryKey: totpEnrollmentKey });
          onVerified();
        }}
      />
      {onUsePasskey && <Button label="Use a passkey instead" variant="ghost" onPress={onUsePasskey} />}
    </div>
  );
}
