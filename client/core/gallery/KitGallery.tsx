import { useEffect, useState } from 'react';
import { useSearchParams } from 'react-router';
import { useI18n } from '../i18n/I18nProvider';
import { LanguageChips, LanguageSwitch } from '../i18n/LanguageSwitch';
import { isLanguageCode } from '../i18n/languages';
import { AuthShell, BackButton, ChevronForward, DateTimeField, Logo, ModalHeader } from '../pieces';
import {
  CalendarDays,
  Camera,
  Megaphone,
  MessageCircle,
  Plus,
  Send,
  ShieldCheck,
  Sparkles,
  TriangleAlert,
  Users,
} from '../pieces/icons';
import type { Scheme } from '../theme/palettes';
import { ThemeProvider, useTheme } from '../theme/ThemeProvider';
import {
  Avatar,
  Badge,
  Banner,
  Button,
  Card,
  CardHeader,
  Checkbox,
  Chip,
  ConfirmDialog,
  Divider,
  EmptyState,
  Fab,
  Field,
  HStack,
  IconButton,
  IconTile,
  ListRow,
  LoadingState,
  PageHeader,
  PressableCard,
  SectionHeader,
  SectionLabel,
  SegmentedControl,
  Skeleton,
  SkeletonCards,
  SkeletonGroup,
  SkeletonList,
  Stat,
  Switch,
  SwitchRow,
  Text,
  TextField,
  VStack,
} from '../ui';

function Column() {
  const { colors, scheme } = useTheme();
  const { tr } = useI18n();
  const [checked, setChecked] = useState(true);
  const [on, setOn] = useState(true);
  const [segment, setSegment] = useState<'system' | 'light' | 'dark'>('system');
  const [when, setWhen] = useState(() => new Date(2026, 11, 15, 9, 30));
  return (
    <div
      style={{
        flex: '1 1 480px',
        minWidth: 0,
        background: colors.background,
        color: colors.text,
        padding: 24,
        display: 'flex',
        flexDirection: 'column',
        gap: 16,
      }}
    >
      <PageHeader
        eyebrow={scheme}
        title={tr('Students')}
        subtitle={tr('Your workspaces')}
        back={<BackButton fallback="/" />}
        actions={<Button size="sm" label={tr('New')} icon={<Plus size={16} />} />}
      />
      <SectionHeader
        title={tr('Class updates')}
        subtitle={tr('See all')}
        action={<Button variant="ghost" size="sm" label={tr('See all')} />}
      />
      <SectionLabel>{tr('Appearance')}</SectionLabel>
      <Text variant="title">{tr('Welcome to {app}', { app: 'Velmora' })}</Text>
      <Text color="textMuted">{tr('Choose how Velmora looks on this device.')}</Text>
      <Divider />
      <HStack wrap>
        <Button label={tr('Continue')} />
        <Button variant="secondary" label={tr('Edit')} />
        <Button variant="ghost" label={tr('Cancel')} />
        <Button variant="danger" label={tr('Delete')} />
        <Button variant="dangerSecondary" label={tr('Remove protection')} />
        <Button label={tr('Send')} loading />
        <Button label={tr('Sign in')} disabled />
        <Button size="lg" label={tr('Create account')} icon={<Send size={18} />} />
      </HStack>
      <HStack>
        <IconButton icon={<Users size={20} />} label={tr('Staff')} />
        <IconButton tone="primary" icon={<Plus size={20} />} label={tr('New')} />
        <IconButton tone="outline" icon={<CalendarDays size={20} />} label={tr('Conferences')} />
        <Fab label={tr('Post an update')} icon={<Megaphone size={20} />} />
        <Fab compact label={tr('New message')} icon={<MessageCircle size={20} />} />
      </HStack>
      <Card>
        <CardHeader
          title={tr('Two-step verification')}
          subtitle={tr('On. Your account is protected')}
          icon={<ShieldCheck size={20} />}
          action={<Badge tone="success" label={tr('New')} />}
        />
        <TextField
          label={tr('Email')}
          hint={tr('Don’t include student names or details.')}
          placeholder="name@school.org"
        />
        <TextField label={tr('Password')} secureTextEntry defaultValue="correct horse" />
        <TextField label={tr('Your full name')} error={tr('Please enter your name')} defaultValue="A" />
        <TextField label={tr('Details (optional)')} multiline />
        <DateTimeField label={tr('When: {time}', { time: '' }).replace(/:\s*$/, '')} value={when} onChange={setWhen} />
        <Field label={tr('Preferred language')} hint={tr('Velmora and your messages will be shown in this language.')}>
          <LanguageSwitch />
        </Field>
        <Checkbox
          checked={checked}
          onChange={setChecked}
          label={tr('I’m 18 or older.')}
          description={tr('Velmora accounts are for adults: parents, guardians and school staff (18+).')}
        />
        <SwitchRow
          title={tr('Two-step verification')}
          description={tr('Your school requires two-step verification to protect student information.')}
          value={on}
          onValueChange={setOn}
        />
        <HStack>
          <Switch value={false} onValueChange={() => {}} accessibilityLabel="off" />
          <Switch value tone="danger" onValueChange={() => {}} accessibilityLabel="danger" />
        </HStack>
        <SegmentedControl
          label={tr('Appearance')}
          value={segment}
          onChange={setSegment}
          options={[
            { value: 'system', label: tr('Match device') },
            { value: 'light', label: tr('Light') },
            { value: 'dark', label: tr('Dark') },
          ]}
        />
        <HStack wrap>
          <Chip label={tr('All')} selected />
          <Chip label={tr('Unread')} />
          <Chip label={tr('Urgent')} leading={<TriangleAlert size={14} />} />
        </HStack>
      </Card>
      <HStack wrap>
        {(['primary', 'neutral', 'sensitive', 'warning', 'danger', 'success'] as const).map((tone) => (
          <IconTile key={tone} tone={tone} icon={<Sparkles size={20} />} />
        ))}
      </HStack>
      <HStack wrap>
        {(['neutral', 'primary', 'danger', 'warning', 'success', 'sensitive'] as const).map((tone) => (
          <Badge key={tone} tone={tone} label={tone} />
        ))}
      </HStack>
      <Banner
        title={tr('Sent for review')}
        body={tr('We’ll check it for student information before it goes live.')}
        icon={<Megaphone size={18} />}
      />
      <Banner
        tone="danger"
        title={tr('Something went wrong. Please try again.')}
        icon={<TriangleAlert size={18} />}
        action={<Button size="sm" variant="dangerSecondary" label={tr('Continue')} />}
      />
      <Banner tone="warning" title={tr('It may be incomplete or out of date.')} />
      <Banner tone="sensitive" title={tr('IEP · protected')} />
      <Banner tone="success" title={tr('Password updated')} />
      {(['muted', 'primary', 'sensitive', 'warning', 'danger'] as const).map((tone) => (
        <Card key={tone} tone={tone} padding="lg">
          <Text variant="smallStrong">{tone}</Text>
        </Card>
      ))}
      <PressableCard accessibilityLabel={tr('Open {title}', { title: 'Goal pack' })} onPress={() => {}}>
        <Text variant="bodyStrong">{tr('Goal pack')}</Text>
        <Text variant="small" color="textMuted">
          {tr('Visual schedules, reading goals, social stories')}
        </Text>
      </PressableCard>
      <Card padding="sm">
        <ListRow
          title="Maya Hernández"
          subtitle={tr('Say hello 👋')}
          trailingText="9:41"
          left={<Avatar name="Maya Hernández" />}
          right={<ChevronForward />}
          onPress={() => {}}
          emphasized
        />
        <ListRow
          title="Ahmed Al-Sayed"
          subtitle={tr('Start a conversation')}
          left={<Avatar name="Ahmed Al-Sayed" />}
          trailingText="Mon"
        />
        <ListRow title="Lin Chen" left={<Avatar name="Lin Chen" size={32} />} />
      </Card>
      <HStack wrap>
        {[
          'Ana Ruiz',
          'Ben Okafor',
          'Chloé Martin',
          'Dmitri Petrov',
          'Esi Mensah',
          'Farah Khan',
          'Gus Lee',
          'Hana Kim',
        ].map((name) => (
          <Avatar key={name} name={name} />
        ))}
      </HStack>
      <HStack wrap align="stretch">
        <Stat label={tr('Students')} value={24} hint={tr('All classes')} />
        <Stat label={tr('Messages')} value={7} />
      </HStack>
      <EmptyState
        icon={<Camera size={32} />}
        title={tr('No class photos')}
        body={tr('When your child’s teacher shares photos or news, it will show up here.')}
        action={<Button label={tr('Share your first update')} />}
      />
      <EmptyState compact title={tr('Nothing here yet')} />
      <LoadingState />
      <SkeletonGroup>
        <Skeleton width="60%" />
        <Skeleton height={20} radius="md" />
      </SkeletonGroup>
      <SkeletonList rows={4} />
      <SkeletonCards count={1} />
      <LanguageChips value="en" onChange={() => {}} />
      <ModalHeader title={tr('New conversation')} subtitle={tr('Who should be in it?')} onClose={() => {}} />
      <HStack>
        <Logo size={48} />
        <Logo size={32} />
      </HStack>
    </div>
  );
}

/** Every kit element in both schemes, for screenshots; ?lang=ar shows right-to-left. */
export function KitGallery() {
  const [params] = useSearchParams();
  const { setLanguage, lang } = useI18n();
  const requested = params.get('lang');
  const view = params.get('view');
  const [dialogOpen, setDialogOpen] = useState(view === 'dialog');

  useEffect(() => {
    if (isLanguageCode(requested) && requested !== lang) setLanguage(requested);
  }, [requested, lang, setLanguage]);

  if (view === 'auth') {
    const scheme = (params.get('scheme') as Scheme | null) ?? 'light';
    return (
      <ThemeProvider scheme={scheme}>
        <AuthShellSample />
      </ThemeProvider>
    );
  }
  return (
    <div data-kit-gallery style={{ overflowY: 'auto', flex: 1 }}>
      <div style={{ display: 'flex', flexWrap: 'wrap' }}>
        {(['light', 'dark'] as const).map((scheme) => (
          <ThemeProvider key={scheme} scheme={scheme}>
            <Column />
          </ThemeProvider>
        ))}
      </div>
      <ThemeProvider scheme={(params.get('scheme') as Scheme | null) ?? 'light'}>
        <ConfirmDialog
          visible={dialogOpen}
          title="Delete my account"
          body="Permanently removes your account and personal information"
          confirmLabel="Delete"
          cancelLabel="Cancel"
          error="You don’t have permission to do that."
          onConfirm={() => setDialogOpen(false)}
          onCancel={() => setDialogOpen(false)}
        >
          <TextField label="Type DELETE to confirm" />
        </ConfirmDialog>
      </ThemeProvider>
    </div>
  );
}

function AuthShellSample() {
  const { tr } = useI18n();
  return (
    <AuthShell title={tr('Sign in to Velmora')} subtitle={tr('Good to see you again.')}>
      <VStack gap="lg">
        <TextField label={tr('Email')} placeholder="name@school.org" />
        <TextField label={tr('Password')} secureTextEntry />
        <Button label={tr('Sign in')} fullWidth size="lg" />
        <Button variant="ghost" label={tr('Forgot password?')} />
      </VStack>
    </AuthShell>
  );
}
