// What the school server answers about velmora documents, and what the page makes of it.
import type { Field } from '../editor/editorTypes';
import type { LocalDraftMeta as LocalDraft } from '../../bridge/operations.gen';

export type { LocalDraft };

export interface SentDoc {
  id: string | number;
  title: string;
  status: string;
  created_at: string;
  fields_json?: string;
  background_url?: string;
  background_images_json?: string;
  content?: string;
  original_file_name?: string;
}

export interface ReceivedEntry {
  id: string | number;
  recipient_id: string | number;
  title: string;
  status: string;
  created_at: string;
  is_signed?: boolean;
  fields_json?: string;
  form_data_json?: string;
  strokes_json?: string;
  shared_state_json?: string;
  background_url?: string;
  background_images_json?: string;
}

export interface Recipient {
  id: string | number;
  user?: { name?: string; role?: string };
  is_signed?: boolean;
  signed_at?: string;
  form_data_json?: string;
}

// A local draft as the list shows it.
export interface DraftRow {
  id: string;
  title: string;
  fields_json: string;
  updated_at: string;
  status: 'draft';
  created_at: string;
}

export function normaliseReceived(raw: Record<string, unknown>, now = new Date()): ReceivedEntry {
  const text = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));
  return {
    ...(raw as unknown as ReceivedEntry),
    recipient_id: raw.id as string | number,
    title: text(raw.title) || '(제목 없음)',
    status: text(raw.status) || 'draft',
    created_at: text(raw.created_at) || now.toISOString(),
  };
}

export function draftRow(item: { id: string; title: string; fields_json: string; updated_at: string }): DraftRow {
  return { ...item, status: 'draft', created_at: item.updated_at };
}

export function parseFormData(text: unknown): Field[] | null {
  if (typeof text !== 'string') return null;
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}
