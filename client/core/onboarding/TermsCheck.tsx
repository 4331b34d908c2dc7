import { SITE_URL } from '../connection/settings';
import { openExternal } from '../desktop/bridge';
import { Check } from '../pieces/icons';
import { useTheme } from '../theme/ThemeProvider';
import { Pressable } from '../ui/Pressable';
import { textStyle } from '../ui/textStyle';
import type { OrganizationKind } from './onboardingRules';

/** The administrator's statement that they may set up the workspace and accept the terms. */
export function TermsCheck({
  kind,
  accepted,
  onChange,
}: {
  kind: OrganizationKind;
  accepted: boolean;
  onChange: (accepted: boolean) => void;
}) {
  const theme = useTheme();
  const { colors } = theme;
  const sentence = `I’m authorized by my ${kind === 'district' ? 'district' : 'school'} to set up Velmora, and I accept the data privacy terms for schools and districts`;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
      <Pressable
        role="checkbox"
        aria-checked={accepted}
        aria-label={sentence}
        onPress={() => onChange(!accepted)}
        style={{
          display: 'flex',
          gap: 8,
          alignItems: 'flex-start',
          minHeight: 44,
          textAlign: 'start',
          borderRadius: theme.radius.sm,
        }}
      >
        <span
          aria-hidden="true"
          style={{
            flexShrink: 0,
            width: 24,
            height: 24,
            marginTop: 2,
            boxSizing: 'border-box',
            borderRadius: theme.radius.sm,
            border: `1.5px solid ${accepted ? colors.primary : colors.borderInput}`,
            background: accepted ? colors.primary : colors.surface,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
          }}
        >
          {accepted && <Check size={16} color={colors.onPrimary} strokeWidth={3} />}
        </span>
        <span style={textStyle('small', 'text')}>{sentence}.</span>
      </Pressable>
      <a
        href={`${SITE_URL}/district-terms`}
        onClick={(event) => {
          event.preventDefault();
          openExternal(`${SITE_URL}/district-terms`);
        }}
        style={{
          marginInlineStart: 32,
          alignSelf: 'flex-start',
          ...textStyle('small', 'primary'),
          textDecoration: 'underline',
        }}
      >
        Read the data privacy terms
      </a>
    </div>
  );
}
