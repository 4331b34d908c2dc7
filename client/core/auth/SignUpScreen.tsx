import { useState, type FormEvent } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { authRedirect } from '../connection/authRedirect';
import { auth } from '../connection/session';
import { useI18n } from '../i18n/I18nProvider';
import { LanguageChips } from '../i18n/LanguageSwitch';
import { AuthShell } from '../pieces/AuthShell';
import { signUpSchema } from '../schemas/accountSchemas';
import { check, lastMessagePerField } from '../schemas/issues';
import { Button } from '../ui/Button';
import { Checkbox } from '../ui/Choices';
import { Banner } from '../ui/Feedback';
import { Field, TextField } from '../ui/TextField';
import { textStyle } from '../ui/textStyle';
import { EmailField } from './EmailField';
import { LegalCaption } from './LegalCaption';
import { SIGN_UP_TEXTS, signUpPathOf } from './signUpPaths';
import { SignUpSent } from './SignUpSent';
import { useFormFeedback } from './useFieldForm';

export function SignUpScreen() {
  const { tr, lang, setLanguage } = useI18n();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const path = signUpPathOf(params.get('as'));
  const form = useFormFeedback();
  const [fullName, setFullName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [adult, setAdult] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (form.busy) return;
    form.setError(null);
    const trimmedEmail = email.trim();
    const result = check(signUpSchema, { fullName, email: trimmedEmail, password });
    if (!result.ok) {
      form.setFieldErrors(lastMessagePerField(result.issues));
      return;
    }
    if (!adult) {
      form.setError('Please confirm you’re 18 or older.');
      return;
    }
    form.setFieldErrors({});
    form.setBusy(true);
    try {
      const { data, error } = await auth().signUp({
        email: trimmedEmail,
        password,
        options: {
          emailRedirectTo: authRedirect('/'),
          data: {
            full_name: result.value.fullName,
            preferred_language: lang,
            intended_role: path,
            age_confirmed: true,
          },
        },
      });
      if (error) form.showFailure(error);
      // With a session the guards move on to onboarding; without one the address needs confirming.
      else if (!data.session) setSentTo(trimmedEmail);
    } catch (failure) {
      form.showFailure(failure);
    } finally {
      form.setBusy(false);
    }
  };

  if (sentTo !== null) return <SignUpSent email={sentTo} />;

  const texts = SIGN_UP_TEXTS[path];
  return (
    <AuthShell title={tr(texts.title)} subtitle={tr(texts.subtitle)}>
      {form.banner && <Banner tone="danger" title={form.banner} />}
      <form onSubmit={(e) => void submit(e)} noValidate style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        <TextField
          label={tr('Your full name')}
          autoComplete="name"
          value={fullName}
          onChangeText={setFullName}
          error={form.fieldError('fullName')}
        />
        <EmailField
          value={email}
          onChangeText={setEmail}
          error={form.fieldError('email')}
          hint={
            path === 'district'
              ? tr(
                  'Use your school email address, for example name@yourdistrict.org. Staff accounts must use your district’s domain.',
                )
              : undefined
          }
        />
        <TextField
          label={tr('Password')}
          secureTextEntry
          autoComplete="new-password"
          value={password}
          onChangeText={setPassword}
          error={form.fieldError('password')}
          hint={tr('At least 12 characters, with a letter and a number.')}
        />
        <Field label={tr('Preferred language')} hint={tr('Velmora and your messages will be shown in this language.')}>
          <LanguageChips value={lang} onChange={setLanguage} />
        </Field>
        <Checkbox label={tr('I’m 18 or older.')} checked={adult} onChange={setAdult} />
        <Button type="submit" label={tr('Create account')} size="lg" fullWidth loading={form.busy} />
      </form>
      <LegalCaption />
      <div style={{ display: 'flex', justifyContent: 'center', alignItems: 'center', gap: 4 }}>
        <span style={textStyle('small', 'textMuted')}>{tr('Have an account?')}</span>
        <Button
          label={tr('Sign in')}
          variant="ghost"
          size="sm"
          onPress={() => void navigate('/sign-in', { replace: true })}
        />
      </div>
    </AuthShell>
  );
}
