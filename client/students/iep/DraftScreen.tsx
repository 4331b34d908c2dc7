import { useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { friendlyError } from '../../core/connection';
import { BackButton, Copy, LoadError, LoadingScreen, Plus, ShieldCheck, Trash2 } from '../../core/pieces';
import { Banner, Button, Chip, ConfirmDialog, PageHeader, Screen } from '../../core/ui';
import { cssColor, textStyle } from '../../core/ui/textStyle';
import { useAddIepSection, useDeleteIepDraft, useDeleteIepSection } from './draftMutations';
import { useIepDraft } from './draftQueries';
import type { IepSection } from './iepTypes';
import { draftDocument, draftEyebrow, draftWho, pickerMuted } from './iepRules';
import { IepSectionCard } from './IepSectionCard';
import styles from './Iep.module.css';
import { useCopied } from './useCopied';
import { IEP_SECTION_LABELS, IEP_SECTION_TYPES } from './vocabulary';

// The drafting screens are staff tools; their texts are shown as written, in English.

const NOT_AVAILABLE = 'This draft isn’t available. It may have expired or been deleted.';
const isMissingRow = (error: unknown) => (error as { code?: string } | null)?.code === 'PGRST116';

/** "/draft/[id]": one draft, section by section. */
export function DraftScreen() {
  const { id } = useParams();
  const navigate = useNavigate();
  const loaded = useIepDraft(id);
  const addSection = useAddIepSection(id ?? '');
  const deleteSection = useDeleteIepSection(id ?? '');
  const deleteDraft = useDeleteIepDraft();
  const [picking, setPicking] = useState(false);
  const [removing, setRemoving] = useState<IepSection | null>(null);
  const [deletingDraft, setDeletingDraft] = useState(false);
  const discarded = useRef(new Set<string>());
  const copied = useCopied();
  // What each card shows, so "Copy whole draft" copies what is on screen, typing included.
  const shown = useRef(new Map<string, string>());

  if (loaded.isPending) return <LoadingScreen fallback="/iep" />;
  if (loaded.isError) {
    return (
      <Screen edges={['top', 'bottom']}>
        <div style={{ alignSelf: 'flex-start', marginInlineStart: -8 }}>
          <BackButton fallback="/iep" />
        </div>
        {isMissingRow(loaded.error) ? (
          <Banner tone="warning" title={NOT_AVAILABLE} />
        ) : (
          <LoadError error={loaded.error} onRetry={() => loaded.refetch()} />
        )}
        <div>
          <Button label="Back to IEP Assistant" onPress={() => void navigate('/iep', { replace: true })} />
        </div>
      </Screen>
    );
  }

  const { draft, sections } = loaded.data;
  const who = draftWho(draft);
  const present = sections.map((section) => section.section_type);
  const sectionError = addSection.error ?? deleteSection.error;
  const document = () =>
    draftDocument(
      draft.title,
      who,
      sections.map((s) => ({ section_type: s.section_type, content: shown.current.get(s.id) ?? s.content })),
    );

  return (
    <Screen edges={['top', 'bottom']}>
      <PageHeader
        back={<BackButton fallback="/iep" />}
        eyebrow={draftEyebrow(draft)}
        title={draft.title}
        userText={['title']}
      />
      <Banner
        tone="sensitive"
        icon={<ShieldCheck size={20} color={cssColor('sensitive')} />}
        title={`Private to you · deletes itself on ${new Date(draft.expires_at).toLocaleDateString()} unless you keep editing`}
        body="Families never see drafts, and drafts can’t be sent through Velmora. When it’s ready, copy it into your district’s IEP system. That’s the official record."
      />
      <div>
        <Button
          label={copied.shown ? 'Copied' : 'Copy whole draft'}
          variant="secondary"
          icon={<Copy size={18} />}
          onPress={() => copied.copy(document())}
        />
      </div>
      {sectionError && <Banner tone="danger" title={friendlyError(sectionError)} />}
      <div className={styles.sections}>
        {sections.map((section) => (
          <IepSectionCard
            key={section.id}
            draftId={draft.id}
            section={section}
            discarded={() => discarded.current.has(section.id) || discarded.current.has('*')}
            onDelete={() => setRemoving(section)}
            onContentShown={(content) => shown.current.set(section.id, content)}
          />
        ))}
      </div>
      <div>
        <Button
          label="Add a section"
          variant="secondary"
          icon={<Plus size={18} />}
          expanded={picking}
          loading={addSection.isPending}
          onPress={() => setPicking((open) => !open)}
        />
      </div>
      {picking && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
          <span id="section-picker" style={textStyle('smallStrong', 'textMuted')}>
            Add a section
          </span>
          <div className={styles.wrap} role="group" aria-labelledby="section-picker">
            {IEP_SECTION_TYPES.map((type) => (
              // Types already in the draft sit on a muted ground; they can still be chosen again.
              <div
                key={type}
                style={{
                  borderRadius: 8,
                  background: pickerMuted(type, present) ? cssColor('surfaceMuted') : undefined,
                }}
              >
                <Chip
                  role="button"
                  label={IEP_SECTION_LABELS[type]}
                  onPress={() => {
                    setPicking(false);
                    addSection.mutate({ sectionType: type, position: sections.length });
                  }}
                />
              </div>
            ))}
          </div>
        </div>
      )}
      <div className={styles.centre}>
        <Button
          label="Delete this draft"
          variant="ghost"
          icon={<Trash2 size={18} color={cssColor('danger')} />}
          onPress={() => setDeletingDraft(true)}
        />
      </div>
      <ConfirmDialog
        visible={!!removing}
        title={removing ? `Remove “${IEP_SECTION_LABELS[removing.section_type]}”? This can’t be undone.` : ''}
        confirmLabel="Yes"
        cancelLabel="No"
        onCancel={() => setRemoving(null)}
        onConfirm={() => {
          if (!removing) return;
          discarded.current.add(removing.id);
          deleteSection.mutate(removing.id, { onError: () => discarded.current.delete(removing.id) });
          setRemoving(null);
        }}
      />
      <ConfirmDialog
        visible={deletingDraft}
        title="Delete this whole draft? This can’t be undone."
        confirmLabel="Yes"
        cancelLabel="No"
        loading={deleteDraft.isPending}
        error={deleteDraft.error ? friendlyError(deleteDraft.error) : null}
        onCancel={() => {
          deleteDraft.reset();
          setDeletingDraft(false);
        }}
        onConfirm={() => {
          discarded.current.add('*');
          deleteDraft.mutate(draft.id, {
            onSuccess: () => void navigate('/iep', { replace: true }),
            onError: () => discarded.current.delete('*'),
          });
        }}
      />
    </Screen>
  );
}
