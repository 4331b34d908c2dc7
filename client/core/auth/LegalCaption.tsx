import { Fragment, type ReactNode } from 'react';
import { SITE_URL } from '../connection/settings';
import { openExternal } from '../desktop/bridge';
import { useI18n } from '../i18n/I18nProvider';
import { textStyle } from '../ui/textStyle';

function ExternalLink({ label, path }: { label: string; path: string }) {
  return (
    <a
      href={SITE_URL + path}
      onClick={(event) => {
        event.preventDefault();
        openExternal(SITE_URL + path);
      }}
      style={{ ...textStyle('caption', 'primary'), textDecoration: 'underline' }}
    >
      {label}
    </a>
  );
}

/** The adults-only note and the terms sentence, whose two placeholders become links. */
export function LegalCaption() {
  const { tr } = useI18n();
  const sentence = tr('By creating an account you agree to the {terms} and {privacy}. We never sell data or show ads.');
  const links: Record<string, ReactNode> = {
    '{terms}': <ExternalLink label={tr('Terms of Service')} path="/terms" />,
    '{privacy}': <ExternalLink label={tr('Privacy Policy')} path="/privacy" />,
  };
  return (
    <p style={{ margin: 0, textAlign: 'center', ...textStyle('caption', 'textSubtle') }}>
      {tr('Velmora accounts are for adults: parents, guardians and school staff (18+).')}{' '}
      {sentence.split(/(\{terms\}|\{privacy\})/).map((part, index) => (
        <Fragment key={index}>{links[part] ?? part}</Fragment>
      ))}
    </p>
  );
}
