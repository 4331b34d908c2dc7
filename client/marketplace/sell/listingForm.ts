// The listing editor's form: its starting values, how a loaded listing fills it, and the checks
// made before saving.
import { parsePrice, priceInput } from '../shared/rules';
import type { Listing } from '../shared/types';

export interface EditorForm {
  title: string;
  description: string;
  kind: string;
  price: string;
  gradeBands: string[];
  goalAreas: string[];
}

export const EMPTY_FORM: EditorForm = { title: '', description: '', kind: 'resource', price: '0', gradeBands: [], goalAreas: [] };

export function formOf(listing: Listing): EditorForm {
  return {
    title: listing.title,
    description: listing.description,
    kind: listing.kind,
    price: priceInput(listing.price_cents),
    gradeBands: listing.grade_bands,
    goalAreas: listing.goal_areas,
  };
}

export type FieldErrors = Partial<Record<'title' | 'description' | 'price', string>>;

export function validateForm(
  form: EditorForm,
  canCharge: boolean,
  paymentsOff = false,
): { errors: FieldErrors; priceCents: number | null } {
  const errors: FieldErrors = {};
  const title = form.title.trim();
  if (title.length < 4) errors.title = 'Give it a title of at least 4 characters.';
  else if (title.length > 120) errors.title = 'Keep the title under 120 characters.';
  if (form.description.trim().length < 40) {
    errors.description = 'Describe what’s included and who it’s for (at least 40 characters).';
  }
  const price = parsePrice(form.price, canCharge, paymentsOff);
  if (price.error) errors.price = price.error;
  return { errors, priceCents: price.cents };
}

export function toggled(list: string[], value: string): string[] {
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value];
}
