// The auto-fill page's fields: built from a template's markers and the filler's labels, merged
// on a reload, and the names they are written under.
import type { QuenloFieldsAnswer } from '../bridge/operations.gen';

export interface AutoFillField {
  key: string;
  value: string;
  preview: boolean;
}

export type LabelMap = Record<string, string>;

// The labels of the filler's field list and the label → name map; nothing without an answer or
// its `fields`. The filler's output is outside text: each entry is checked.
export function readFieldList(answer: QuenloFieldsAnswer | undefined): { labels: string[]; names: LabelMap } | undefined {
  const parsed: any = answer;
  if (!parsed || typeof parsed !== 'object' || !Array.isArray(parsed.fields)) return undefined;
  const labels: string[] = [];
  const names: LabelMap = {};
  for (const entry of parsed.fields) {
    if (!entry || typeof entry !== 'object') continue;
    const label = typeof entry.label === 'string' && entry.label !== '' ? entry.label : entry.name;
    if (typeof label !== 'string') continue;
    labels.push(label);
    if (typeof entry.name === 'string' && entry.name !== '') names[label] = entry.name;
  }
  return { labels, names };
}

// Markers first, then labels; each key once, blank keys left out, every value empty.
export function initialFields(extracted: readonly string[], labels: readonly string[]): AutoFillField[] {
  const seen = new Set<string>();
  const fields: AutoFillField[] = [];
  for (const key of [...extracted, ...labels]) {
    if (typeof key !== 'string' || key.trim() === '' || seen.has(key)) continue;
    seen.add(key);
    fields.push({ key, value: '', preview: false });
  }
  return fields;
}

// After the template changed on disk: the new markers with empty values, then the old fields in
// their order that still have a key (value carried over) or hold a value (kept at the end).
export function mergeReloaded(old: readonly AutoFillField[], extracted: readonly string[]): AutoFillField[] {
  const fields = initialFields(extracted, []);
  const index = new Map(fields.map((f, i) => [f.key, i]));
  for (const field of old) {
    const at = index.get(field.key);
    if (at !== undefined) fields[at] = { key: field.key, value: field.value, preview: false };
    else if (field.value.trim() !== '') {
      index.set(field.key, fields.length);
      fields.push({ key: field.key, value: field.value, preview: false });
    }
  }
  return fields;
}

export function fieldName(key: string, labels: LabelMap): string {
  return Object.prototype.hasOwnProperty.call(labels, key) ? labels[key] : key;
}

export const isHwpxTemplate = (path: string) => path.toLowerCase().endsWith('.hwpx');
