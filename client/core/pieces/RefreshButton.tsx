import { IconButton } from '../ui';
import { RotateCcw } from './icons';

/**
 * Asks a list screen's data again: what pull-to-refresh does on a phone, reached here by mouse
 * and keyboard. The catalogues have no word for it yet, so its name is English.
 */
export function RefreshButton({ onRefresh }: { onRefresh: () => unknown }) {
  return <IconButton icon={<RotateCcw size={20} />} label="Refresh" onPress={() => void onRefresh()} />;
}
