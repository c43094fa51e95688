// The editor state a received entry or a local draft opens with.
import {
  isOverlay,
  isAssetField,
  isSharedDoc,
  kMetaOptionsId,
  parseFields,
  parseStrokes,
  type Field,
  type Stroke,
} from '../editor/editorTypes';
import type { LocalDraft, ReceivedEntry } from './velmoraRecords';

export interface SignViewState {
  pages: string[];
  fields: Field[];
  strokes: Stroke[];
  shared: boolean;
  // The synced state of a shared document, as the text it was compared by.
  lastSynced: string | null;
}

function entryPages(entry: ReceivedEntry): string[] {
  if (entry.background_images_json) {
    const images = JSON.parse(entry.background_images_json);
    if (Array.isArray(images) && images.length > 0) return images.map(String);
  }
  const url = (entry.background_url ?? '').trim();
  if (!url) return [];
  if (url.startsWith('[')) {
    try {
      const list = JSON.parse(url);
      return Array.isArray(list) ? list.map(String) : [url];
    } catch {
      return [url];
    }
  }
  return [url];
}

function sharedState(text: string | undefined): { fields: Field[]; strokes: Stroke[] } | null {
  if (!text) return null;
  try {
    const value = JSON.parse(text);
    if (!value || typeof value !== 'object' || !Array.isArray(value.fields)) return null;
    return { fields: value.fields, strokes: Array.isArray(value.strokes) ? value.strokes : [] };
  } catch {
    return null;
  }
}

// Throws on an entry that cannot be read; the caller shows "문서를 불러오지 못했습니다.".
export function signViewState(entry: ReceivedEntry): SignViewState {
  const pages = entryPages(entry);
  const original = parseFields(entry.fields_json) ?? [];
  const shared = isSharedDoc(original);
  if (entry.is_signed) {
    const fields = parseFields(entry.form_data_json) ?? original;
    return { pages, fields, strokes: parseStrokes(entry.strokes_json) ?? [], shared, lastSynced: null };
  }
  if (!shared) {
    const fields = original
      .filter((f) => !isOverlay(f))
      .map((f) => {
        if (f.id === kMetaOptionsId || isAssetField(f)) return f;
        const { signatureData: _s, value: _v, ...rest } = f;
        return rest;
      });
    return { pages, fields, strokes: [], shared, lastSynced: null };
  }
  const state = sharedState(entry.shared_state_json);
  // The whole state as the server keeps it, removals included, is where the sync starts from.
  if (state) return { pages, ...state, shared, lastSynced: entry.shared_state_json ?? null };
  return { pages, fields: original, strokes: [], shared, lastSynced: null };
}

export interface ResumedDraft {
  title: string;
  fields: Field[] | null;
  strokes: Stroke[] | null;
  recipients: (string | number)[] | null;
  isMergeSignatures: boolean | null;
  isSharedSingleDoc: boolean | null;
  pages: string[];
}

// A local draft back in the editor; when one of its texts does not parse, fields, strokes,
// recipients and options stay as the editor has them (null here).
export function resumedDraft(draft: LocalDraft): ResumedDraft {
  const base = { title: draft.title || '(제목 없음)', pages: draft.page_images_base64 ?? [] };
  try {
    const all: Field[] = JSON.parse(draft.fields_json);
    const strokes: Stroke[] = JSON.parse(draft.strokes_json);
    const recipients: (string | number)[] = JSON.parse(draft.target_users_json);
    if (!Array.isArray(all) || !Array.isArray(strokes) || !Array.isArray(recipients)) throw new Error('not a list');
    const meta = all.find((f) => f.id === kMetaOptionsId);
    let options: Record<string, unknown> = {};
    if (meta?.value) options = JSON.parse(meta.value) ?? {};
    return {
      ...base,
      fields: all.filter((f) => f.id !== kMetaOptionsId && !(isOverlay(f) && f.signatureData)),
      strokes,
      recipients,
      isMergeSignatures: options.mergeSignatures === true,
      isSharedSingleDoc: options.sharedSingleDoc === true,
    };
  } catch {
    return { ...base, fields: null, strokes: null, recipients: null, isMergeSignatures: null, isSharedSingleDoc: null };
  }
}
