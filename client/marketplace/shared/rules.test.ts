import { describe, expect, it } from 'vitest';
import { priceCard } from '../listing/priceCard';
import { validateForm, EMPTY_FORM } from '../sell/listingForm';
import {
  coverExtension,
  earningsLine,
  fileSizeText,
  kindName,
  money,
  parsePrice,
  priceHint,
  priceInput,
  ratingText,
  safeFileName,
  statusBadge,
} from './rules';

const trn = (singular: string, plural: string, count: number, values?: Record<string, string | number>) =>
  (count === 1 ? singular : plural).replace(/\{(\w+)\}/g, (_, key: string) => String(values?.[key] ?? ''));

describe('texts made from numbers', () => {
  it.each([
    [400, '$4'],
    [450, '$4.50'],
    [1999, '$19.99'],
    [5, '$0.05'],
  ])('money(%i) is %s', (cents, text) => expect(money(cents)).toBe(text));

  it.each([
    [999_499, '999 KB'],
    [400, '1 KB'],
    [2_500_000, '2.5 MB'],
    [1_000_000, '1000 KB'],
    [0, ''],
    [null, ''],
  ])('a file of %s bytes reads "%s"', (bytes, text) => expect(fileSizeText(bytes)).toBe(text));

  it('rates with one decimal and a plural, and says nothing without reviews', () => {
    expect(ratingText('4.5', 1, trn)).toBe('4.5 out of 5 (1 review)');
    expect(ratingText(4, 3, trn)).toBe('4.0 out of 5 (3 reviews)');
    expect(ratingText(null, 0, trn)).toBe('');
  });

  it('labels an unknown kind as a resource', () => {
    expect(kindName('guide')).toBe('Family guide');
    expect(kindName('poster')).toBe('Resource');
  });

  it('counts only sales with an amount in the earnings line', () => {
    const sales = [
      { amount_cents: 1000, platform_fee_cents: 150 },
      { amount_cents: 0, platform_fee_cents: 0 },
      { amount_cents: 450, platform_fee_cents: null },
    ];
    expect(earningsLine(sales)).toBe('2 sales · about $13 after Velmora’s fee, before Stripe’s card fee.');
    expect(earningsLine([{ amount_cents: 100, platform_fee_cents: 15 }])).toMatch(/^1 sale · about \$0.85/);
  });
});

describe('stored names', () => {
  it('replaces each run of other characters with one underscore and keeps the last 120', () => {
    expect(safeFileName('Unit 3: Weather & Seasons (final).pdf')).toBe('Unit 3_ Weather _ Seasons _final_.pdf');
    expect(safeFileName('../../etc/passwd')).toBe('.._.._etc_passwd');
    expect(safeFileName(`${'a'.repeat(200)}.pdf`)).toHaveLength(120);
  });

  it.each([
    ['Cover.PNG', 'png'],
    ['photo.jpeg', 'jpeg'],
    ['noextension', 'noext'],
    ['weird.p$n!g', 'png'],
    ['.', 'png'],
  ])('the cover %s is stored with the extension %s', (name, ext) => expect(coverExtension(name)).toBe(ext));
});

describe('prices typed by a seller', () => {
  it.each([
    ['$4.50', true, 450, null],
    ['4,50', true, null, 'The most you can charge is $100.'],
    ['0.5', true, null, 'Paid resources cost at least $1.'],
    ['100', true, 10000, null],
    ['100.01', true, null, 'The most you can charge is $100.'],
    ['', true, 0, null],
    ['abc', true, null, 'Enter a price in dollars, like 4 or 4.50.'],
    ['-2', true, null, 'Enter a price in dollars, like 4 or 4.50.'],
    ['5', false, null, 'Set up payouts on the Sell tab before charging. You can list it free for now.'],
    ['0', false, 0, null],
  ])('"%s" (can charge: %s) reads as %s', (typed, canCharge, cents, error) => {
    expect(parsePrice(typed, canCharge)).toEqual({ cents, error });
  });

  it('refuses any price on a server that takes no payments, even for a seller who could charge', () => {
    expect(parsePrice('5', true, true)).toEqual({ cents: null, error: 'Paid resources aren’t set up on this server.' });
    expect(parsePrice('0', true, true)).toEqual({ cents: 0, error: null });
    expect(priceHint('5', true, true)).toBe('Paid resources aren’t set up on this server. Enter 0 to share it free.');
  });

  it('estimates the payout after both fees', () => {
    expect(priceHint('10', true)).toBe('You get about $7.91 per sale after Velmora’s 15% and Stripe’s card fee.');
    expect(priceHint('1', true)).toBe('You get about $0.52 per sale after Velmora’s 15% and Stripe’s card fee.');
    expect(priceHint('0.5', true)).toBe('Enter 0 to share it free, or $1 to $100.');
    expect(priceHint('10', false)).toBe('Enter 0 to share it free. To charge, set up payouts on the Sell tab.');
  });

  it('shows a stored price as dollars', () => {
    expect([450, 1200, 0].map(priceInput)).toEqual(['4.50', '12', '0']);
  });
});

describe('the listing form', () => {
  it('names every field that stops a save', () => {
    const { errors } = validateForm({ ...EMPTY_FORM, title: '  abc ', description: 'short', price: '0.2' }, true);
    expect(errors).toEqual({
      title: 'Give it a title of at least 4 characters.',
      description: 'Describe what’s included and who it’s for (at least 40 characters).',
      price: 'Paid resources cost at least $1.',
    });
    const long = validateForm({ ...EMPTY_FORM, title: 'x'.repeat(121), description: 'y'.repeat(40) }, true);
    expect(long.errors).toEqual({ title: 'Keep the title under 120 characters.' });
  });
});

describe('status badges', () => {
  it.each([
    ['published', null, 'Live', 'success'],
    ['pending_review', null, 'In review', 'warning'],
    ['removed', '2026-01-01', 'Not approved', 'danger'],
    ['draft', '2026-01-01', 'Not listed', 'neutral'],
    ['draft', null, 'Draft', 'neutral'],
  ] as const)('%s (published at %s) shows "%s"', (status, publishedAt, label, tone) => {
    expect(statusBadge(status, publishedAt)).toEqual({ label, tone });
  });
});

describe('the price card', () => {
  const base = { owner: false, hasIt: false, priceCents: 450, status: 'published', mainFiles: 1 };
  it.each([
    ['a stranger on a paid listing is offered the purchase', {}, { offerBuy: true, canDownload: false, offerClaim: false, note: null }],
    ['the owner of a paid listing never sees Buy', { owner: true }, { offerBuy: false, canDownload: true, note: 'Download the files below.' }],
    ['a buyer downloads, with the library badge', { hasIt: true }, { offerBuy: false, inLibraryBadge: true, note: 'Download the files below.' }],
    ['a buyer keeps a listing taken off', { hasIt: true, status: 'draft' }, { canDownload: true, offerBuy: false }],
    ['a free live listing is offered to add', { priceCents: 0 }, { offerClaim: true, canDownload: true, note: 'Free to download. It’s added to your library.' }],
    ['a free listing taken off is no longer added or downloaded by newcomers', { priceCents: 0, status: 'draft' }, { offerClaim: false, canDownload: false }],
    ['no main files yet', { priceCents: 0, mainFiles: 0 }, { note: 'No files have been added yet.' }],
  ] as const)('%s', (_, change, expected) => {
    expect(priceCard({ ...base, ...change })).toMatchObject(expected);
  });
});
