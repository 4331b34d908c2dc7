import type { ReactNode } from 'react';
import { SITE_URL } from '../connection/settings';
import { openExternal } from '../desktop/bridge';
import { useI18n } from '../i18n/I18nProvider';
import { LanguageSwitch } from '../i18n/LanguageSwitch';
import { APP_NAME } from '../i18n/languages';
import { useWindowWidth } from '../theme/interaction';
import { Screen } from '../ui/Screen';
import { cssColor, textStyle } from '../ui/textStyle';
import styles from './AuthShell.module.css';
import { Camera, MessageCircle, NotebookPen, ShieldCheck, type Icon } from './icons';
import { Logo } from './Logo';

const AUTH_WIDE_FROM = 920;

const FEATURES: { icon: Icon; title: string; text: string }[] = [
  {
    icon: MessageCircle,
    title: 'Messaging families can trust',
    text: 'Private conversations with families and your whole team.',
  },
  {
    icon: Camera,
    title: 'Classroom photos, shared safely',
    text: 'Photo consent is checked before anything goes out.',
  },
  {
    icon: NotebookPen,
    title: 'An IEP drafting assistant',
    text: 'Measurable goals and progress notes, private to you.',
  },
];

const FOOTER_LINKS = [
  { label: 'Privacy', path: '/privacy' },
  { label: 'Terms', path: '/terms' },
  { label: 'Contact', path: '/contact' },
];

function FooterLinks() {
  const { tr } = useI18n();
  // Before the desktop app knows its school's server there is no site to link to.
  if (!SITE_URL) return null;
  return (
    <nav style={{ display: 'flex', justifyContent: 'center', gap: 16 }}>
      {FOOTER_LINKS.map((link) => (
        <a
          key={link.path}
          href={SITE_URL + link.path}
          className={styles.footerLink}
          onClick={(event) => {
            event.preventDefault();
            openExternal(SITE_URL + link.path);
          }}
        >
          {tr(link.label)}
        </a>
      ))}
    </nav>
  );
}

function HeaderBlock({ title, subtitle }: { title: string; subtitle?: string }) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <LanguageSwitch />
      <h1 style={{ margin: 0, marginTop: 4, ...textStyle('display', 'text') }}>{title}</h1>
      {subtitle && <p style={{ margin: 0, ...textStyle('body', 'textMuted') }}>{subtitle}</p>}
    </div>
  );
}

function BrandPanel() {
  const { tr } = useI18n();
  return (
    <aside aria-label={tr('About {app}', { app: APP_NAME })} className={styles.brand}>
      <div aria-hidden="true" className={styles.ring} />
      <div aria-hidden="true" className={styles.disc} />
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, position: 'relative' }}>
        <Logo size={40} />
        <span style={{ ...textStyle('title'), color: '#FFFFFF' }}>{APP_NAME}</span>
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 24, maxWidth: 440, position: 'relative' }}>
        <p className={styles.headline}>{tr('Every family in the loop. Every student’s privacy protected.')}</p>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
          {FEATURES.map(({ icon: FeatureIcon, title, text }) => (
            <div key={title} style={{ display: 'flex', gap: 12 }}>
              <span className={styles.featureIcon}>
                <FeatureIcon size={18} color="#FFFFFF" aria-hidden="true" />
              </span>
              <div>
                <div style={{ ...textStyle('bodyStrong'), color: '#FFFFFF' }}>{tr(title)}</div>
                <div style={{ ...textStyle('small'), color: 'rgba(255, 255, 255, 0.82)' }}>{tr(text)}</div>
              </div>
            </div>
          ))}
        </div>
      </div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, position: 'relative' }}>
        <ShieldCheck size={16} color="rgba(255, 255, 255, 0.82)" aria-hidden="true" />
        <span style={{ ...textStyle('small'), color: 'rgba(255, 255, 255, 0.82)' }}>
          {tr('Designed for FERPA and IDEA · Encrypted · No ads, ever')}
        </span>
      </div>
    </aside>
  );
}

/** The frame of every signed-out screen: a brand panel beside the form on wide windows. */
export function AuthShell({ title, subtitle, children }: { title: string; subtitle?: string; children?: ReactNode }) {
  const { tr } = useI18n();
  const wide = useWindowWidth() >= AUTH_WIDE_FROM;

  if (!wide) {
    return (
      <main style={{ display: 'flex', flexDirection: 'column', flex: 1, minHeight: 0 }}>
        <Screen edges={['top', 'bottom']} maxWidth={460} contentStyle={{ paddingTop: 32 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
            <Logo size={32} />
            <span style={{ ...textStyle('heading', 'text'), fontWeight: 700 }}>{APP_NAME}</span>
          </div>
          <div style={{ marginTop: 12 - 16 }}>
            <HeaderBlock title={title} subtitle={subtitle} />
          </div>
          <div style={{ display: 'flex', flexDirection: 'column', gap: 16, marginTop: 12 - 16 }}>{children}</div>
          <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 8, marginTop: 24 - 16 }}>
            <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
              <ShieldCheck size={14} color={cssColor('textSubtle')} aria-hidden="true" />
              <span style={textStyle('caption', 'textSubtle')}>
                {tr('Private by design · Encrypted in transit and at rest')}
              </span>
            </div>
            <FooterLinks />
          </div>
        </Screen>
      </main>
    );
  }

  return (
    <div className={styles.wide}>
      <BrandPanel />
      <div className={styles.side}>
        <main className={styles.main}>
          <div style={{ display: 'flex', flexDirection: 'column', gap: 16, width: '100%', maxWidth: 400 }}>
            <HeaderBlock title={title} subtitle={subtitle} />
            {children}
          </div>
        </main>
        <footer className={styles.footer}>
          <FooterLinks />
        </footer>
      </div>
    </div>
  );
}
