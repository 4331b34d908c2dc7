import { useI18n } from '../../core/i18n';
import { Download } from '../../core/pieces';
import { Button } from '../../core/ui';
import { textStyle } from '../../core/ui/textStyle';
import { fileSizeText } from '../shared/rules';
import type { ListingFile } from '../shared/types';

export function FileRow({
  file,
  canDownload,
  busy,
  onDownload,
}: {
  file: ListingFile;
  canDownload: boolean;
  busy: boolean;
  onDownload: () => void;
}) {
  const { tr } = useI18n();
  const caption = [file.is_preview ? tr('Free preview') : '', fileSizeText(file.size_bytes)].filter(Boolean).join(' · ');
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 12, minHeight: 44 }}>
      <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
        <span style={{ ...textStyle('bodyStrong', 'text'), overflowWrap: 'anywhere' }}>{file.filename}</span>
        {caption && <span style={textStyle('caption', 'textSubtle')}>{caption}</span>}
      </div>
      {canDownload && (
        <Button
          variant="secondary"
          size="sm"
          label={tr('Download')}
          accessibilityLabel={tr('Download {file}', { file: file.filename })}
          icon={<Download size={16} />}
          loading={busy}
          onPress={onDownload}
        />
      )}
    </div>
  );
}
