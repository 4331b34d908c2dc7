export {
  LANGUAGES,
  LANGUAGE_CODES,
  APP_NAME,
  isLanguageCode,
  isRtl,
  languageLabel,
  languageNameIn,
  type Language,
} from './languages';
export { I18nProvider, useI18n, type I18nState } from './I18nProvider';
export {
  translate,
  translatePlural,
  trNow,
  trnNow,
  k,
  fillPlaceholders,
  type Catalogue,
  type Values,
} from './translate';
export { LOCALES, loadCatalogue } from './loadCatalogue';
export { chooseLanguage, deviceLanguage } from './chooseLanguage';
export {
  setFormatLocale,
  shortTime,
  longTime,
  dayLabel,
  timeLabel,
  timeRange,
  shortDate,
  currentSchoolYear,
  deviceTimeZone,
  studentName,
} from './format';
export { LanguageSwitch, LanguageChips } from './LanguageSwitch';
