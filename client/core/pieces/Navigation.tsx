import { useLocation, useNavigate } from 'react-router';
import { useI18n } from '../i18n/I18nProvider';
import { useTheme } from '../theme/ThemeProvider';
import { IconButton } from '../ui/Button';
import { cssColor, latinText, textStyle } from '../ui/textStyle';
import { ArrowLeft, ArrowRight, ChevronLeft, ChevronRight, X, type IconProps } from './icons';

/** The forward chevron of list rows; it points the way the reading direction goes. */
export function ChevronForward(props: IconProps) {
  const { rtl } = useI18n();
  const Chevron = rtl ? ChevronLeft : ChevronRight;
  return <Chevron size={18} color={cssColor('textSubtle')} aria-hidden="true" {...props} />;
}

/** Goes back, or to `fallback` when the screen was opened directly and there is nowhere to go back to. */
function useGoBack(fallback: string): () => void {
  const navigate = useNavigate();
  const location = useLocation();
  // The router gives the first entry of a session the key "default": no screen lies behind it.
  const canGoBack = location.key !== 'default';
  return () => {
    if (canGoBack) void navigate(-1);
    else void navigate(fallback, { replace: true });
  };
}

export function BackButton({ fallback = '/', label }: { fallback?: string; label?: string }) {
  const { rtl, tr } = useI18n();
  const goBack = useGoBack(fallback);
  const Arrow = rtl ? ArrowRight : ArrowLeft;
  return (
    <IconButton icon={<Arrow size={24} color={cssColor('text')} />} label={label ?? tr('Back')} onPress={goBack} />
  );
}

export function ModalHeader({ title, subtitle, onClose }: { title: string; subtitle?: string; onClose?: () => void }) {
  const { tr } = useI18n();
  const { colors } = useTheme();
  const goBack = useGoBack('/');
  return (
    <div style={{ display: 'flex', alignItems: 'flex-start', gap: 8, marginBottom: 4, marginInlineStart: -8 }}>
      <IconButton icon={<X size={24} color={colors.text} />} label={tr('Close')} onPress={onClose ?? goBack} />
      <div style={{ flex: 1, marginTop: 4, display: 'flex', flexDirection: 'column', gap: 2 }}>
        <h1
          {...latinText(title)}
          style={{ margin: 0, ...textStyle('display', 'text'), fontSize: 28, lineHeight: '36px' }}
        >
          {title}
        </h1>
        {subtitle && (
          <p {...latinText(subtitle)} style={{ margin: 0, ...textStyle('body', 'textMuted') }}>
            {subtitle}
          </p>
        )}
      </div>
    </div>
  );
}
