import { useEffect, useState } from 'react';
import { Copy, Trash2, WandSparkles } from '../../core/pieces';
import { LANGUAGES } from '../../core/i18n';
import { Badge, Banner, Button, Card, Chip, IconButton, TextField } from '../../core/ui';
import { cssColor, textStyle } from '../../core/ui/textStyle';
import { goalCheckable } from './checkGoal';
import { useUpdateIepSection } from './draftMutations';
import { GoalCheckResult } from './GoalCheckResult';
import type { AssistAnswer, IepSection } from './iepTypes';
import { assistButton, contentPlaceholder } from './iepRules';
import styles from './Iep.module.css';
import { useAiAssist } from './useAiAssist';
import { useCopied } from './useCopied';
import { useSectionAutosave } from './useSectionAutosave';
import { IEP_SECTION_LABELS, IEP_TEMPLATES } from './vocabulary';

const STATUS_TEXT = { saving: 'Saving…', failed: 'Not saved — check connection', saved: 'Saved' } as const;

export interface IepSectionCardProps {
  draftId: string;
  section: IepSection;
  onDelete: () => void;
  /** Whether the section or its draft has just been deleted, so a waiting change is dropped. */
  discarded?: () => boolean;
  /** Told what the content field shows, typing included. */
  onContentShown?: (content: string) => void;
}

/** One section of a draft: its text and notes, saved while typing, and the writing assistant. */
export function IepSectionCard({
  draftId,
  section,
  onDelete,
  discarded = () => false,
  onContentShown,
}: IepSectionCardProps) {
  const update = useUpdateIepSection(draftId);
  const assist = useAiAssist();
  const { values, status, change, accept } = useSectionAutosave(
    section,
    (fields) => update.mutateAsync({ id: section.id, ...fields }),
    discarded,
  );
  const [notesOpen, setNotesOpen] = useState(() => !!section.notes.trim() || !section.content.trim());
  const [language, setLanguage] = useState('en');
  const [notice, setNotice] = useState<Extract<AssistAnswer, { ok: false }> | null>(null);
  const [suggestion, setSuggestion] = useState<string | null>(null);
  const copied = useCopied();
  useEffect(() => {
    onContentShown?.(values.content);
  }, [values.content, onContentShown]);

  const label = IEP_SECTION_LABELS[section.section_type];
  const template = IEP_TEMPLATES[section.section_type];
  const blank = !values.content.trim();
  const button = assistButton(section.section_type, values.content, values.notes);

  async function ask() {
    setNotice(null);
    setSuggestion(null);
    const answer = await assist.mutateAsync({
      workspaceId: draftId,
      sectionType: section.section_type,
      task: button.task,
      notes: values.notes,
      currentText: values.content,
      ...(section.section_type === 'parent_summary' ? { targetLanguage: language } : {}),
    });
    if (answer.ok) setSuggestion(answer.text);
    else setNotice(answer);
  }

  return (
    <Card padding="lg">
      <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        <div className={styles.header}>
          <h2 className={styles.grow} style={{ margin: 0, ...textStyle('heading', 'text') }}>
            {label}
          </h2>
          {section.ai_generated && <Badge label="AI-assisted · review" tone="sensitive" />}
          <IconButton
            icon={<Trash2 size={20} color={cssColor('danger')} />}
            label={`Remove ${label}`}
            onPress={onDelete}
          />
        </div>
        <TextField
          label={label}
          multiline
          value={values.content}
          placeholder={contentPlaceholder(section.section_type)}
          onChangeText={(text) => change('content', text)}
        />
        {section.section_type === 'annual_goal' && goalCheckable(values.content) && (
          <GoalCheckResult text={values.content} caption="Goal check" all={false} />
        )}
        {notesOpen ? (
          <TextField
            label="Your notes and data (for you and the assistant)"
            multiline
            value={values.notes}
            placeholder="e.g. reads 42 wcpm on grade-1 passages (Sept probes: 38, 41, 44); strong sight-word recall; family wants more independent reading at home"
            hint="Use “the student” instead of names when you can. Names are removed before anything is sent to AI."
            onChangeText={(text) => change('notes', text)}
          />
        ) : (
          <div>
            <Button label="Add notes and data" variant="ghost" size="sm" onPress={() => setNotesOpen(true)} />
          </div>
        )}
        {section.section_type === 'parent_summary' && (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
              For you to print or bring to the IEP meeting. Like all drafts, it’s private to you and can’t be sent to
              families through Velmora.
            </p>
            <span id={`lang-${section.id}`} style={textStyle('smallStrong', 'textMuted')}>
              Family’s language
            </span>
            <div className={styles.scrollRow} role="radiogroup" aria-labelledby={`lang-${section.id}`}>
              {LANGUAGES.map((entry) => (
                <Chip
                  key={entry.code}
                  label={entry.native}
                  lang={entry.code}
                  selected={language === entry.code}
                  onPress={() => setLanguage(entry.code)}
                />
              ))}
            </div>
          </div>
        )}
        {notice && <Banner tone={notice.reason === 'not_configured' ? 'warning' : 'danger'} title={notice.message} />}
        {suggestion !== null && (
          <Card tone="sensitive">
            <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
              <div className={styles.row}>
                <WandSparkles size={18} color={cssColor('sensitive')} aria-hidden />
                <span style={textStyle('smallStrong', 'sensitive')}>Suggestion: review before using</span>
              </div>
              <p className={styles.suggestion} style={textStyle('body', 'text')}>
                {suggestion}
              </p>
              <div className={styles.row}>
                <Button
                  label={blank ? 'Use this' : 'Replace my text'}
                  size="sm"
                  onPress={() => {
                    accept(suggestion);
                    setSuggestion(null);
                  }}
                />
                <Button label="Discard" size="sm" variant="secondary" onPress={() => setSuggestion(null)} />
              </div>
            </div>
          </Card>
        )}
        <div className={styles.actions}>
          <Button
            label={button.label}
            size="sm"
            variant="secondary"
            icon={<WandSparkles size={16} />}
            loading={assist.isPending}
            disabled={button.disabled}
            onPress={() => void ask()}
          />
          {blank && template && (
            <Button label="Use template" size="sm" variant="ghost" onPress={() => change('content', template)} />
          )}
          {!blank && (
            <Button
              label={copied.shown ? 'Copied' : 'Copy'}
              size="sm"
              variant="ghost"
              icon={<Copy size={16} />}
              onPress={() => copied.copy(values.content)}
            />
          )}
          <span
            className={styles.status}
            role="status"
            style={textStyle('caption', status === 'failed' ? 'danger' : 'textMuted')}
          >
            {STATUS_TEXT[status]}
          </span>
        </div>
      </div>
    </Card>
  );
}
