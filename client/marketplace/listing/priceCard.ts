// What the price card of a listing offers the viewer: adding a free listing, downloading, or
// buying; and the note above the files.

export interface Viewer {
  owner: boolean;
  hasIt: boolean;
  priceCents: number;
  status: string;
  mainFiles: number;
}

export interface PriceCard {
  canDownload: boolean;
  offerClaim: boolean;
  offerBuy: boolean;
  inLibraryBadge: boolean;
  note: string | null;
}

export function priceCard({ owner, hasIt, priceCents, status, mainFiles }: Viewer): PriceCard {
  const free = priceCents === 0;
  const live = status === 'published';
  const canDownload = owner || hasIt || (free && live);
  let note: string | null = null;
  if (canDownload) {
    if (mainFiles === 0) note = 'No files have been added yet.';
    else if (free && !hasIt && !owner) note = 'Free to download. It’s added to your library.';
    else note = 'Download the files below.';
  }
  return {
    canDownload,
    offerClaim: free && live && !hasIt && !owner,
    offerBuy: !canDownload,
    inLibraryBadge: hasIt && !owner,
    note,
  };
}
