import { Fragment } from 'react';
import { School } from '../../core/pieces';
import { Button, Card, CardHeader, Divider, ListRow } from '../../core/ui';
import type { ClassRow } from '../roster/studentTypes';
import type { PendingAction } from './confirmations';

/** The workspace classes the student is in; leaving one is offered only while another remains. */
export function ClassesCard({
  first,
  classes,
  mayRemove,
  onAsk,
}: {
  first: string;
  classes: readonly ClassRow[];
  mayRemove: boolean;
  onAsk: (action: PendingAction) => void;
}) {
  return (
    <Card>
      <CardHeader title="Classes" icon={<School size={20} />} />
      <div>
        {classes.map((row, index) => (
          <Fragment key={row.id}>
            {index > 0 && <Divider />}
            <ListRow
              title={row.name}
              userText={['title']}
              subtitle={row.school_year}
              right={
                mayRemove && (
                  <Button
                    variant="dangerSecondary"
                    size="sm"
                    label="Remove from class"
                    accessibilityLabel={`Remove ${first} from ${row.name}`}
                    onPress={() => onAsk({ kind: 'remove-class', classId: row.id, className: row.name })}
                  />
                )
              }
            />
          </Fragment>
        ))}
      </div>
    </Card>
  );
}
