import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useI18n } from '../../core/i18n';
import { BackButton, LoadingScreen, ShieldCheck } from '../../core/pieces';
import {
  Badge,
  Banner,
  Button,
  Card,
  EmptyState,
  PageHeader,
  Screen,
  SegmentedControl,
  SkeletonCards,
  TextField,
} from '../../core/ui';
import { textStyle, USER_TEXT } from '../../core/ui/textStyle';
import { listingFileUrl, useListing } from '../data/listings';
import { openPaymentPage } from '../shared/marketplaceCall';
import { kindName, priceLabel } from '../shared/rules';
import type { Listing } from '../shared/types';
import {
  useIsModerator,
  useModerateListing,
  useOpenReports,
  useReportTarget,
  useResolveReport,
  useReviewQueue,
} from './moderationData';
import { reasonLabel, targetName } from './moderationRules';
import type { ModerationReport } from './moderationTypes';
import { TestModeBanner } from '../shared/TestModeBanner';

// A tool for Velmora's moderators: texts are shown as written.

type Queue = 'listings' | 'reports';

/** "/listing/review": listings waiting for review and open reports. */
export function ModerationScreen() {
  const navigate = useNavigate();
  const moderator = useIsModerator();
  const allowed = moderator.data === true;
  const queue = useReviewQueue(allowed);
  const reports = useOpenReports(allowed);
  const [shown, setShown] = useState<Queue>('listings');

  useEffect(() => {
    if (moderator.data === false) void navigate('/market', { replace: true });
  }, [moderator.data, navigate]);

  if (!allowed) return <LoadingScreen fallback="/market" />;
  return (
    <Screen>
      <PageHeader
        back={<BackButton fallback="/market" />}
        title="Moderation"
        subtitle="Remove anything with a student’s name, photo, initials, IEP details or other identifying information, and anything copied from someone else."
      />
      <TestModeBanner />
      <SegmentedControl<Queue>
        label="Queue"
        value={shown}
        onChange={setShown}
        options={[
          { value: 'listings', label: `New listings (${queue.data?.length ?? 0})` },
          { value: 'reports', label: `Reports (${reports.data?.length ?? 0})` },
        ]}
      />
      {shown === 'listings' && (
        <>
          {queue.isPending && <SkeletonCards count={2} media={false} />}
          {queue.error && <Banner tone="danger" title={friendlyError(queue.error)} />}
          {queue.data?.length === 0 && (
            <EmptyState
              icon={<ShieldCheck size={32} />}
              title="All caught up"
              body="No listings are waiting for review."
            />
          )}
          {queue.data?.map((listing) => (
            <ListingCardForReview key={listing.id} listing={listing} />
          ))}
        </>
      )}
      {shown === 'reports' && (
        <>
          {reports.isPending && <SkeletonCards count={2} media={false} />}
          {reports.error && <Banner tone="danger" title={friendlyError(reports.error)} />}
          {reports.data?.length === 0 && (
            <EmptyState
              icon={<ShieldCheck size={32} />}
              title="No open reports"
              body="Reports from people using Velmora show up here."
            />
          )}
          {reports.data?.map((report) => (
            <ReportCard key={report.id} report={report} />
          ))}
        </>
      )}
    </Screen>
  );
}

function ListingCardForReview({ listing }: { listing: Listing }) {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const detail = useListing(listing.id);
  const decide = useModerateListing();
  const [rejecting, setRejecting] = useState(false);
  const [note, setNote] = useState('');
  const files = detail.data?.files;
  const paid = listing.price_cents > 0;

  return (
    <Card>
      <div style={{ display: 'flex', alignItems: 'flex-start', gap: 8 }}>
        <h2 {...USER_TEXT} style={{ margin: 0, flex: 1, ...textStyle('heading', 'text') }}>
          {listing.title}
        </h2>
        <Badge label={priceLabel(listing.price_cents, tr)} tone={paid ? 'primary' : 'success'} />
      </div>
      <span style={textStyle('caption', 'textSubtle')}>
        {kindName(listing.kind)} · by {listing.seller_accounts?.display_name ?? 'unknown'} · updated{' '}
        {new Date(listing.updated_at).toLocaleDateString()}
      </span>
      <p {...USER_TEXT} style={{ margin: 0, whiteSpace: 'pre-wrap', ...textStyle('small', 'text') }}>
        {listing.description}
      </p>
      {listing.cover_path && (
        <div>
          <Button
            variant="ghost"
            size="sm"
            label="Open cover image"
            onPress={() => void navigate(`/listing/${listing.id}`)}
          />
        </div>
      )}
      {files?.map((file) => (
        <div key={file.id}>
          <Button
            variant="ghost"
            size="sm"
            label={`Open ${file.filename}${file.is_preview ? ' (preview)' : ''}`}
            onPress={() => void listingFileUrl(file.storage_path).then(openPaymentPage, () => undefined)}
          />
        </div>
      ))}
      {files && files.length === 0 && (
        <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>No files attached.</p>
      )}
      {decide.error && <Banner tone="danger" title={friendlyError(decide.error)} />}
      {!rejecting ? (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
          <Button
            size="sm"
            label="Approve and publish"
            loading={decide.isPending}
            onPress={() => decide.mutate({ id: listing.id, approve: true })}
          />
          <Button
            variant="secondary"
            size="sm"
            label="Reject"
            disabled={decide.isPending}
            onPress={() => setRejecting(true)}
          />
        </div>
      ) : (
        <>
          <TextField
            label="Note for the seller"
            multiline
            maxLength={1000}
            hint="Say what to fix, for example “Page 3 shows a student’s first name.”"
            value={note}
            onChangeText={setNote}
          />
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
            <Button
              variant="danger"
              size="sm"
              label="Reject listing"
              disabled={!note.trim()}
              loading={decide.isPending}
              onPress={() => decide.mutate({ id: listing.id, approve: false, note })}
            />
            <Button variant="ghost" size="sm" label="Cancel" onPress={() => setRejecting(false)} />
          </div>
        </>
      )}
    </Card>
  );
}

function ReportCard({ report }: { report: ModerationReport }) {
  const navigate = useNavigate();
  const target = useReportTarget(report.target_type, report.target_id);
  const resolve = useResolveReport();
  const [removing, setRemoving] = useState(false);
  const run = (remove: boolean) => {
    setRemoving(remove);
    resolve.mutate({ id: report.id, targetType: report.target_type, targetId: report.target_id, remove });
  };
  const opens =
    report.target_type === 'listing'
      ? `/listing/${report.target_id}`
      : report.target_type === 'community_post'
        ? `/community/${report.target_id}`
        : null;

  return (
    <Card>
      <div style={{ display: 'flex', alignItems: 'flex-start', gap: 8 }}>
        <h2 style={{ margin: 0, flex: 1, ...textStyle('heading', 'text') }}>{targetName(report.target_type)}</h2>
        <Badge label={reasonLabel(report.reason)} tone={report.reason === 'student_data' ? 'danger' : 'warning'} />
      </div>
      <span style={textStyle('caption', 'textSubtle')}>Reported {new Date(report.created_at).toLocaleString()}</span>
      {report.details && <p style={{ margin: 0, ...textStyle('small', 'text') }}>Reporter’s note: {report.details}</p>}
      <Card tone="muted" padding="lg">
        {target.isPending && <span style={textStyle('small', 'textMuted')}>Loading…</span>}
        {target.error && <span style={textStyle('small', 'danger')}>{friendlyError(target.error)}</span>}
        {target.data === null && (
          <span style={textStyle('small', 'textMuted')}>This content has already been deleted.</span>
        )}
        {target.data && (
          <>
            {target.data.title && (
              <span {...USER_TEXT} style={textStyle('bodyStrong', 'text')}>
                {target.data.title}
              </span>
            )}
            {target.data.body && (
              <span {...USER_TEXT} style={{ whiteSpace: 'pre-wrap', ...textStyle('small', 'text') }}>
                {target.data.body}
              </span>
            )}
            {target.data.author && <span style={textStyle('caption', 'textSubtle')}>by {target.data.author}</span>}
          </>
        )}
      </Card>
      {opens && (
        <div>
          <Button variant="ghost" size="sm" label="Open it" onPress={() => void navigate(opens)} />
        </div>
      )}
      {resolve.error && <Banner tone="danger" title={friendlyError(resolve.error)} />}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button
          variant="danger"
          size="sm"
          label="Remove it"
          loading={resolve.isPending && removing}
          disabled={resolve.isPending && !removing}
          onPress={() => run(true)}
        />
        <Button
          variant="secondary"
          size="sm"
          label="Dismiss report"
          disabled={resolve.isPending}
          onPress={() => run(false)}
        />
      </div>
    </Card>
  );
}
