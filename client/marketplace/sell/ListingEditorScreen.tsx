import { useEffect, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { friendlyError, SITE_URL } from '../../core/connection';
import { useAuth } from '../../core/identity';
import { ModalHeader, Trash2, Upload } from '../../core/pieces';
import { Banner, Button, Card, IconButton, Screen, SkeletonCards, TextField } from '../../core/ui';
import { cssColor, textStyle } from '../../core/ui/textStyle';
import { useListing } from '../data/listings';
import {
  useDeleteListing,
  useDeleteListingFile,
  useSaveListing,
  useSubmitListing,
  useUploadCover,
  useUploadListingFile,
} from '../data/myListings';
import { usePaymentsMode } from '../data/paymentsMode';
import { useSellerAccount } from '../data/seller';
import { TestModeBanner } from '../shared/TestModeBanner';
import { Chips } from '../shared/Chips';
import { Cover } from '../shared/Cover';
import { pickFile } from '../shared/pickFile';
import {
  COVER_LIMIT_BYTES,
  COVER_TYPES,
  FILE_LIMIT_BYTES,
  FILE_TYPES,
  GOAL_AREAS,
  GRADE_BANDS,
  KIND_LABELS,
  LISTING_KINDS,
  priceHint,
} from '../shared/rules';
import { EMPTY_FORM, formOf, toggled, validateForm, type EditorForm, type FieldErrors } from './listingForm';

// The listing editor is a staff tool; its texts are shown as written, in English.

const CONTACT_ADDRESS = `${SITE_URL.replace(/^[a-z]+:\/\//i, '')}/contact`;

/** "/listing/edit" (with an optional id): creating and changing one's own listing. */
export function ListingEditorScreen() {
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const userId = useAuth().user?.id;
  const id = params.get('id');
  const account = useSellerAccount();
  const paymentsOff = usePaymentsMode().data === 'off';
  const detail = useListing(id ?? undefined);
  const save = useSaveListing();
  const submit = useSubmitListing();
  const uploadFile = useUploadListingFile();
  const uploadCover = useUploadCover();
  const removeFile = useDeleteListingFile();
  const remove = useDeleteListing();
  const [form, setForm] = useState<EditorForm>(EMPTY_FORM);
  const [errors, setErrors] = useState<FieldErrors>({});
  const [saved, setSaved] = useState<string | null>(null);
  const [fileError, setFileError] = useState<string | null>(null);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const [uploading, setUploading] = useState<'file' | 'preview' | 'cover' | null>(null);
  const filled = useRef<string | null>(null);

  const listing = detail.data?.listing;
  const files = detail.data?.files ?? [];
  // The form takes the listing's values when they first arrive; later reloads keep what was typed.
  useEffect(() => {
    if (listing && filled.current !== listing.id) {
      filled.current = listing.id;
      setForm(formOf(listing));
    }
  }, [listing]);

  const close = () => {
    if (window.history.length > 1) void navigate(-1);
    else void navigate('/market', { replace: true });
  };

  if (account.isPending || (id && detail.isPending)) {
    return (
      <Screen panel>
        <SkeletonCards count={1} />
      </Screen>
    );
  }
  if (listing && listing.seller_id !== userId) {
    return (
      <Screen panel>
        <Banner tone="info" title="You can only edit your own listings" />
        <div>
          <Button variant="secondary" label="Back to the marketplace" onPress={() => void navigate('/market', { replace: true })} />
        </div>
      </Screen>
    );
  }
  if (!account.data) {
    return (
      <Screen panel>
        {account.error && <Banner tone="danger" title={friendlyError(account.error)} />}
        <Banner tone="info" title="Create a seller profile first" body="Open the Sell tab in the marketplace to get started." />
        <div>
          <Button label="Go to the marketplace" onPress={() => void navigate('/market?seller=new', { replace: true })} />
        </div>
      </Screen>
    );
  }

  const canCharge = account.data.can_charge;
  const status = listing?.status;
  const hasMainFile = files.some((f) => !f.is_preview);
  const set = <K extends keyof EditorForm>(key: K, value: EditorForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const saveForm = async (): Promise<string | null> => {
    setSaved(null);
    const checked = validateForm(form, canCharge, paymentsOff);
    setErrors(checked.errors);
    if (Object.keys(checked.errors).length > 0 || checked.priceCents === null) return null;
    try {
      const savedId = await save.mutateAsync({
        id,
        title: form.title,
        description: form.description,
        kind: form.kind,
        priceCents: checked.priceCents,
        gradeBands: form.gradeBands,
        goalAreas: form.goalAreas,
      });
      if (!id) {
        filled.current = savedId;
        setParams({ id: savedId }, { replace: true });
      } else {
        await detail.refetch();
      }
      return savedId;
    } catch {
      return null;
    }
  };

  const sendForReview = async () => {
    const savedId = await saveForm();
    if (!savedId) return;
    try {
      await submit.mutateAsync(savedId);
      void navigate('/market?seller=submitted', { replace: true });
    } catch {
      // shown in the banner
    }
  };

  const addUpload = async (kind: 'file' | 'preview' | 'cover') => {
    if (!id) return;
    setFileError(null);
    const cover = kind === 'cover';
    const file = await pickFile(cover ? COVER_TYPES : FILE_TYPES);
    if (!file) return;
    if (file.size > (cover ? COVER_LIMIT_BYTES : FILE_LIMIT_BYTES)) {
      setFileError(cover ? 'Cover images can be up to 5 MB.' : 'Files can be up to 100 MB.');
      return;
    }
    setUploading(kind);
    try {
      const body = await file.arrayBuffer();
      if (cover) {
        await uploadCover.mutateAsync({ listingId: id, oldPath: listing?.cover_path ?? null, name: file.name, type: file.type, body });
      } else {
        await uploadFile.mutateAsync({ listingId: id, name: file.name, type: file.type, body, isPreview: kind === 'preview' });
      }
    } catch (error) {
      setFileError(friendlyError(error));
    } finally {
      setUploading(null);
    }
  };

  const failure = save.error ?? submit.error;
  return (
    <Screen panel>
      <ModalHeader title={id ? 'Edit listing' : 'New listing'} onClose={close} />
      <TestModeBanner />
      <Banner
        tone="sensitive"
        title="No student information"
        body="Remove names, photos, initials, IEP details and anything else that could identify a student before you upload. Every listing is checked before it goes live."
      />
      {status === 'pending_review' && (
        <Banner tone="info" title="In review" body="Velmora is checking this listing. Changes you save now are included." />
      )}
      {status === 'removed' && (
        <Banner
          tone="danger"
          title="Not approved"
          body={`${listing?.review_note ?? 'This listing didn’t pass review.'} If you think that’s a mistake, contact us at ${CONTACT_ADDRESS}.`}
        />
      )}
      {status === 'published' && (
        <Banner tone="success" title="Live" body="Changing the title, description, cover or files sends it back for a quick review." />
      )}
      {failure && <Banner tone="danger" title={friendlyError(failure)} />}
      {saved && <Banner tone="success" title={saved} />}
      <TextField
        label="Title"
        value={form.title}
        maxLength={120}
        placeholder="Visual schedule cards for morning routines"
        error={errors.title}
        onChangeText={(v) => set('title', v)}
      />
      <TextField
        label="Description"
        multiline
        value={form.description}
        hint="What’s included, who it’s for, and how to use it."
        error={errors.description}
        onChangeText={(v) => set('description', v)}
      />
      <Chips
        label="Type"
        value={form.kind}
        onChange={(v) => set('kind', v)}
        options={LISTING_KINDS.map((k) => ({ value: k, label: KIND_LABELS[k] }))}
      />
      <Chips
        label="Grades (optional)"
        value={form.gradeBands}
        onChange={(v) => set('gradeBands', toggled(form.gradeBands, v))}
        options={GRADE_BANDS.map((g) => ({ value: g, label: g }))}
      />
      <Chips
        label="Goal areas (optional)"
        value={form.goalAreas}
        onChange={(v) => set('goalAreas', toggled(form.goalAreas, v))}
        options={GOAL_AREAS.map((g) => ({ value: g, label: g }))}
      />
      <TextField
        label="Price in dollars"
        inputMode="decimal"
        value={form.price}
        hint={errors.price ? undefined : priceHint(form.price, canCharge, paymentsOff)}
        error={errors.price}
        onChangeText={(v) => set('price', v)}
      />
      <Card>
        <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>Cover image (optional)</h2>
        {id ? (
          <>
            <Cover path={listing?.cover_path} height={160} />
            <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
              A PNG or JPG up to 5 MB. Show the resource itself, never a photo of a student.
            </p>
            <div>
              <Button
                variant="secondary"
                size="sm"
                label={listing?.cover_path ? 'Change cover' : 'Add cover'}
                loading={uploading === 'cover'}
                disabled={uploading !== null && uploading !== 'cover'}
                onPress={() => void addUpload('cover')}
              />
            </div>
          </>
        ) : (
          <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>Save a draft first, then add a cover.</p>
        )}
      </Card>
      <Card>
        <h2 style={{ margin: 0, ...textStyle('heading', 'text') }}>Files</h2>
        {id ? (
          <>
            <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
              PDF, Word, PowerPoint, Excel, images or a zip, up to 100 MB each. A free preview lets buyers see a sample
              page before paying.
            </p>
            {files.map((file) => (
              <div key={file.id} style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
                  <span style={{ ...textStyle('bodyStrong', 'text'), overflowWrap: 'anywhere' }}>{file.filename}</span>
                  {file.is_preview && <span style={textStyle('caption', 'textSubtle')}>Free preview</span>}
                </div>
                <IconButton
                  icon={<Trash2 size={20} color={cssColor('danger')} />}
                  label={`Remove ${file.filename}`}
                  onPress={() =>
                    removeFile.mutate(
                      { listingId: id, fileId: file.id, path: file.storage_path },
                      { onError: (error) => setFileError(friendlyError(error)) },
                    )
                  }
                />
              </div>
            ))}
            {fileError && <Banner tone="danger" title={fileError} />}
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
              <Button
                variant="secondary"
                size="sm"
                label="Add file"
                icon={<Upload size={16} />}
                loading={uploading === 'file'}
                disabled={uploading !== null && uploading !== 'file'}
                onPress={() => void addUpload('file')}
              />
              <Button
                variant="ghost"
                size="sm"
                label="Add free preview"
                loading={uploading === 'preview'}
                disabled={uploading !== null && uploading !== 'preview'}
                onPress={() => void addUpload('preview')}
              />
            </div>
          </>
        ) : (
          <>
            <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>Save a draft first, then add files.</p>
            {fileError && <Banner tone="danger" title={fileError} />}
          </>
        )}
      </Card>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button
          variant="secondary"
          size="lg"
          label="Save draft"
          loading={save.isPending && !submit.isPending}
          onPress={() =>
            void saveForm().then((savedId) => {
              if (savedId) setSaved('Saved.');
            })
          }
        />
        {status !== 'published' && status !== 'removed' && status !== 'pending_review' && (
          <Button
            size="lg"
            label="Send for review"
            disabled={!id || !hasMainFile}
            loading={submit.isPending}
            onPress={() => void sendForReview()}
          />
        )}
      </div>
      {status !== 'published' && status !== 'pending_review' && status !== 'removed' && !(id && hasMainFile) && (
        <p style={{ margin: 0, ...textStyle('caption', 'textSubtle') }}>Add at least one file before sending it for review.</p>
      )}
      {id && listing && listing.sales_count === 0 && (
        <>
          {remove.error && <Banner tone="danger" title={friendlyError(remove.error)} />}
          {confirmingDelete ? (
            <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
              <p style={{ margin: 0, ...textStyle('small', 'text') }}>Delete this listing and its files? This can’t be undone.</p>
              <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
                <Button
                  variant="danger"
                  size="sm"
                  label="Yes, delete it"
                  loading={remove.isPending}
                  onPress={() =>
                    remove.mutate(
                      { id, filePaths: files.map((f) => f.storage_path), coverPath: listing.cover_path },
                      { onSuccess: () => void navigate('/market?seller=deleted', { replace: true }) },
                    )
                  }
                />
                <Button variant="ghost" size="sm" label="Keep it" onPress={() => setConfirmingDelete(false)} />
              </div>
            </div>
          ) : (
            <div>
              <Button variant="ghost" label="Delete listing" onPress={() => setConfirmingDelete(true)} />
            </div>
          )}
        </>
      )}
    </Screen>
  );
}
