// The editor's autosave record in the web view's local storage, one per document.
import type { Field, Stroke } from './editorTypes';

export interface AutosaveRecord {
  fields: unknown;
  strokes: unknown;
  savedAt: string;
  docId: string | number | null;
}

export function autosaveKey(docId: string | number | null | undefined): string {
  return docId === null || docId === undefined || docId === '' ? 'velmora_autosave_new' : `velmora_autosave_${docId}`;
}

// A refused write (full or blocked storage) is skipped; the next change tries again.
export function writeAutosave(docId: string | number | null | undefined, fields: Field[], strokes: Stroke[], now = new Date()): boolean {
  const record: AutosaveRecord = { fields, strokes, savedAt: now.toISOString(), docId: docId ?? null };
  try {
    localStorage.setItem(autosaveKey(docId), JSON.stringify(record));
    return true;
  } catch {
    return false;
  }
}

export function getAutosave(docId: string | number | null | undefined): AutosaveRecord | null {
  try {
    const text = localStorage.getItem(autosaveKey(docId));
    if (!text) return null;
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as AutosaveRecord) : null;
  } catch {
    return null;
  }
}

export function hasRestorableAutosave(docId: string | number | null | undefined): boolean {
  const record = getAutosave(docId);
  if (!record) return false;
  const count = (v: unknown) => (Array.isArray(v) ? v.length : 0);
  return count(record.fields) > 0 || count(record.strokes) > 0;
}

// Edit and signing marks say who changed or signed a field when, and which signatures were taken
// back; they do not change what the document shows.
const kEditMarks = new Set(['editedAt', 'editedBy', 'signedAt', 'signedIn', 'signCleared']);

function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value && typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>)
      .filter(([k, v]) => v !== undefined && !kEditMarks.has(k))
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return `{${entries.map(([k, v]) => `${JSON.stringify(k)}:${canonical(v)}`).join(',')}}`;
  }
  return JSON.stringify(value ?? null);
}

// Whether restoring the record would change what the editor holds, key order and edit marks
// aside. A list the record lacks is left as it is by a restore.
export function differsFromRecord(record: AutosaveRecord, fields: readonly Field[], strokes: readonly Stroke[]): boolean {
  const differs = (kept: unknown, now: readonly unknown[]) => Array.isArray(kept) && canonical(kept) !== canonical(now);
  return differs(record.fields, fields) || differs(record.strokes, strokes);
}

// The record's lists, each only when it is one; null when there is no readable record.
export function restoreAutosave(docId: string | number | null | undefined): { fields?: Field[]; strokes?: Stroke[] } | null {
  const record = getAutosave(docId);
  if (!record) return null;
  return {
    fields: Array.isArray(record.fields) ? (record.fields as Field[]) : undefined,
    strokes: Array.isArray(record.strokes) ? (record.strokes as Stroke[]) : undefined,
  };
}
