import { Plus, X } from '../pieces/icons';
import { cssColor, textStyle } from '../ui/textStyle';
import { Button, IconButton } from '../ui/Button';
import { TextField } from '../ui/TextField';

/** A district's schools: one numbered field each, removable while there is more than one. */
export function SchoolFields({ schools, onChange }: { schools: string[]; onChange: (schools: string[]) => void }) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <span style={textStyle('smallStrong', 'text')}>Schools</span>
      <p style={{ margin: 0, ...textStyle('small', 'textMuted') }}>
        Add your schools now or later. Teachers belong to a school, and a principal can manage each one.
      </p>
      {schools.map((school, index) => (
        // Fields are numbered by position, so removing one renumbers the rest.
        <div key={index} style={{ display: 'flex', alignItems: 'flex-end', gap: 8 }}>
          <div style={{ flex: 1 }}>
            <TextField
              label={`School ${index + 1}`}
              value={school}
              onChangeText={(text) => onChange(schools.map((s, i) => (i === index ? text : s)))}
            />
          </div>
          {schools.length > 1 && (
            <IconButton
              icon={<X size={18} color={cssColor('textMuted')} />}
              label={`Remove school ${index + 1}`}
              onPress={() => onChange(schools.filter((_, i) => i !== index))}
            />
          )}
        </div>
      ))}
      <div style={{ alignSelf: 'flex-start' }}>
        <Button
          label="Add another school"
          variant="ghost"
          size="sm"
          icon={<Plus size={16} color={cssColor('primary')} />}
          onPress={() => onChange([...schools, ''])}
        />
      </div>
    </div>
  );
}
