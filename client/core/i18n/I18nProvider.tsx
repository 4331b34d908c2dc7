import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { getPref, setPref } from '../connection/prefs';
import { useAuth } from '../identity/AuthProvider';
import { useMe } from '../identity/useMe';
import { setUiText } from '../ui/uiText';
import { chooseLanguage, deviceLocales } from './chooseLanguage';
import { setFormatLocale } from './format';
import { isLanguageCode, isRtl, languageLabel, languageNameIn } from './languages';
import { loadCatalogue } from './loadCatalogue';
import { setCurrentLanguage, translate, translatePlural, type Values } from './translate';

export interface I18nState {
  lang: string;
  rtl: boolean;
  tr: (text: string, values?: Values) => string;
  trn: (singular: string, plural: string, count: number, values?: Values) => string;
  languageName: (code: string) => string;
  setLanguage: (code: string) => void;
}

const LANGUAGE_PREF = 'velmora.language';

const ENGLISH: I18nState = {
  lang: 'en',
  rtl: false,
  tr: (text, values) => translate('en', text, values),
  trn: (singular, plural, count, values) => translatePlural('en', singular, plural, count, values),
  languageName: languageLabel,
  setLanguage: () => {},
};

const I18nContext = createContext<I18nState>(ENGLISH);

function applyUiTexts(lang: string) {
  setUiText({
    show: translate(lang, 'Show'),
    hide: translate(lang, 'Hide'),
    showPassword: translate(lang, 'Show password'),
    hidePassword: translate(lang, 'Hide password'),
    loading: translate(lang, 'Loading'),
  });
}

/** Chooses the display language and offers translation in it to every screen. */
export function I18nProvider({ children }: { children: ReactNode }) {
  const { session } = useAuth();
  const me = useMe();
  const [picked, setPicked] = useState<string | null>(null);
  // Bumped when a catalogue arrives, so texts re-render in the new language.
  const [catalogueVersion, setCatalogueVersion] = useState(0);

  useEffect(() => {
    let cancelled = false;
    void getPref(LANGUAGE_PREF).then((stored) => {
      if (!cancelled && isLanguageCode(stored)) setPicked((current) => current ?? stored);
    });
    return () => {
      cancelled = true;
    };
  }, []);

  const rawProfileLanguage = session ? me.data?.profile.preferred_language : null;
  const profileLanguage = isLanguageCode(rawProfileLanguage) ? rawProfileLanguage : null;
  const lang = chooseLanguage({ profileLanguage, pickedLanguage: picked, deviceLocales: deviceLocales() });
  const rtl = isRtl(lang);

  // Applied during render so that texts drawn in this same pass already use the language.
  setFormatLocale(lang);
  setCurrentLanguage(lang);
  applyUiTexts(lang);

  useEffect(() => {
    let cancelled = false;
    void loadCatalogue(lang).then((available) => {
      if (!cancelled && available) setCatalogueVersion((v) => v + 1);
    });
    return () => {
      cancelled = true;
    };
  }, [lang]);

  // The signed-out screens keep the profile's language after sign-out: it becomes this window's
  // pick as well as the stored one, since the stored pick is read only once, at start.
  useEffect(() => {
    if (!profileLanguage) return;
    setPicked(profileLanguage);
    void setPref(LANGUAGE_PREF, profileLanguage);
  }, [profileLanguage]);

  useEffect(() => {
    document.documentElement.lang = lang;
    document.documentElement.dir = rtl ? 'rtl' : 'ltr';
  }, [lang, rtl]);

  const setLanguage = useCallback((code: string) => {
    if (!isLanguageCode(code)) return;
    setPicked(code);
    void setPref(LANGUAGE_PREF, code);
  }, []);

  const value = useMemo<I18nState>(
    () => ({
      lang,
      rtl,
      tr: (text, values) => translate(lang, text, values),
      trn: (singular, plural, count, values) => translatePlural(lang, singular, plural, count, values),
      languageName: (code) => languageNameIn(lang, code),
      setLanguage,
    }),
    // catalogueVersion makes consumers re-render once the catalogue has loaded.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [lang, rtl, setLanguage, catalogueVersion],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nState {
  return useContext(I18nContext);
}
