import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { friendlyError } from '../../core/connection';
import { useI18n } from '../../core/i18n';
import { Search, ShieldCheck, Store } from '../../core/pieces';
import { Banner, Button, EmptyState, SegmentedControl, SkeletonCards, TextField } from '../../core/ui';
import { useListings } from '../data/listings';
import { Chips } from '../shared/Chips';
import { ListingCard } from '../shared/ListingCard';
import { LISTING_KINDS, kindLabel } from '../shared/rules';
import type { Listing, PriceFilter, SortOrder } from '../shared/types';

/** Browse: search, price, order and type over every published listing. */
export function BrowseSection({ moderator = false }: { moderator?: boolean }) {
  const { tr } = useI18n();
  const navigate = useNavigate();
  const [search, setSearch] = useState('');
  const [kind, setKind] = useState<string>('all');
  const [price, setPrice] = useState<PriceFilter>('all');
  const [sort, setSort] = useState<SortOrder>('new');
  const listings = useListings({ search, kind, price, sort });

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      {moderator && (
        <div>
          <Button
            variant="secondary"
            size="sm"
            label={tr('Moderation')}
            icon={<ShieldCheck size={16} />}
            onPress={() => void navigate('/listing/review')}
          />
        </div>
      )}
      <TextField
        label={tr('Search')}
        placeholder={tr('Visual schedules, reading goals, social stories')}
        value={search}
        onChangeText={setSearch}
        type="search"
        right={<Search size={20} aria-hidden="true" />}
      />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12 }}>
        <div style={{ flex: '1 1 260px' }}>
          <SegmentedControl<PriceFilter>
            label={tr('Price')}
            value={price}
            onChange={setPrice}
            options={[
              { value: 'all', label: tr('All') },
              { value: 'free', label: tr('Free') },
              { value: 'paid', label: tr('Paid') },
            ]}
          />
        </div>
        <div style={{ flex: '1 1 260px' }}>
          <SegmentedControl<SortOrder>
            label={tr('Sort by')}
            value={sort}
            onChange={setSort}
            options={[
              { value: 'new', label: tr('Newest') },
              { value: 'rating', label: tr('Top rated') },
              { value: 'popular', label: tr('Popular') },
            ]}
          />
        </div>
      </div>
      <Chips
        label={tr('Type')}
        value={kind}
        onChange={setKind}
        options={[{ value: 'all', label: tr('All types') }, ...LISTING_KINDS.map((k) => ({ value: k, label: kindLabel(k, tr) }))]}
      />
      {listings.isPending ? (
        <SkeletonCards count={2} />
      ) : listings.isError ? (
        <Banner tone="danger" title={tr(friendlyError(listings.error))} />
      ) : listings.data.length === 0 ? (
        <EmptyState
          icon={<Store size={32} />}
          title={tr('Nothing here yet')}
          body={tr('New resources from teachers will show up here. Try a different search or filter.')}
        />
      ) : (
        <ListingGrid listings={listings.data} />
      )}
    </div>
  );
}

// About two screenfuls of cards at the widest layout: drawn at once, the rest a frame later.
const FIRST_CARDS = 12;

/** The cards, the first screenful drawn first so it shows before the whole page of results is laid out. */
function ListingGrid({ listings }: { listings: Listing[] }) {
  const [drawAll, setDrawAll] = useState(false);
  useEffect(() => {
    if (drawAll || listings.length <= FIRST_CARDS) return;
    // Two frames: the first lets the browser paint the first cards, the second draws the rest.
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => setDrawAll(true));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [drawAll, listings.length]);
  const shown = drawAll ? listings : listings.slice(0, FIRST_CARDS);
  return (
    <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(260px, 1fr))', gap: 16 }}>
      {shown.map((listing) => (
        <ListingCard key={listing.id} listing={listing} />
      ))}
    </div>
  );
}
