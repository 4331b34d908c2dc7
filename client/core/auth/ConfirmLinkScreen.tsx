import { useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { BACKEND_URL } from '../connection/settings';
import { isDesktopApp, openExternal } from '../desktop/bridge';
import { useI18n } from '../i18n/I18nProvider';
import { AuthShell } from '../pieces/AuthShell';
import { Button } from '../ui/Button';
import { Banner } from '../ui/Feedback';
import { textStyle } from '../ui/textStyle';
import { linkTexts, verificationTarget } from './confirmLink';

/**
 * Follows a checked verification address. In a browser the whole page goes there, so the
 * backend's redirect comes back to this client with its sign-in code. In the desktop app an https
 * address goes to the system browser, where the hosted client finishes the confirmation (the
 * shell would hand it there anyway). The shell refuses to open plain http outside, and treats a
 * local http backend as one of its own origins, so such an address (a development backend only)
 * is loaded in the window itself, as a browser would.
 */
function followVerification(target: URL): void {
  if (isDesktopApp() && target.protocol === 'https:') openExternal(target.href);
  else globalThis.location.assign(target.href);
}

/** The page e-mail links open first; the verification address is followed only on a press. */
export function ConfirmLinkScreen() {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [following, setFollowing] = useState(false);
  const target = verificationTarget(params.get('next'), BACKEND_URL);

  if (!target) {
    return (
      <AuthShell title={tr('This link doesn’t work')} subtitle={tr('It may be incomplete or out of date.')}>
        <Banner tone="info" title={tr('Ask for a new email from the sign-in page, then open the newest one.')} />
        <Button label={tr('Go to sign in')} onPress={() => void navigate('/sign-in', { replace: true })} />
      </AuthShell>
    );
  }

  const texts = linkTexts(target.searchParams.get('type'));
  // Asked for in the desktop app: the link ends there, which works only on that computer.
  const endsInDesktopApp = !isDesktopApp() && (target.searchParams.get('redirect_to') ?? '').startsWith('velmora:');
  return (
    <AuthShell title={tr(texts.title)} subtitle={tr(texts.subtitle)}>
      {endsInDesktopApp && (
        <Banner
          tone="info"
          title={tr('This link finishes in the Velmora app.')}
          body={tr(
            'Open it on the computer where you asked for it. On another device, type the six-digit code from the email into the app instead.',
          )}
        />
      )}
      <Button
        label={tr(texts.button)}
        size="lg"
        fullWidth
        loading={following}
        onPress={() => {
          setFollowing(true);
          followVerification(target);
        }}
      />
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
        {tr(
          'Links from Velmora emails work once and expire after an hour. If this one has expired, request a new email from the sign-in page.',
        )}
      </p>
    </AuthShell>
  );
}
