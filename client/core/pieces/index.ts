export * from './icons';
export { Logo } from './Logo';
export { ChevronForward, BackButton, ModalHeader } from './Navigation';
export { LoadingScreen } from './LoadingScreen';
export { DateTimeField } from './DateTimeField';
export { AuthShell } from './AuthShell';
export { LoadError } from './LoadError';
export { RefreshButton } from './RefreshButton';
