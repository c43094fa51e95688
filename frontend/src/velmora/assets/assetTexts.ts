// The stored texts of registered signatures and stamps, read in every form they were written in.
import type { Stroke } from '../draftTypes';

export type AssetType = 'signature' | 'stamp';
export type Signature = Stroke[];

export const kMaxSignatures = 3;
export const kMaxStamps = 2;

export interface StoredAssets {
  signatures: Signature[];
  stamps: string[];
}

// `only` limits the reading to the forms of one type (the picker); without it every form is read.
export function readStoredAssets(text: string | null | undefined, only?: AssetType): StoredAssets {
  const none: StoredAssets = { signatures: [], stamps: [] };
  if (!text || text === '[]') return none;
  try {
    if (text.startsWith('["data:image')) {
      if (only === 'signature') return none;
      const urls = JSON.parse(text);
      return { signatures: [], stamps: Array.isArray(urls) ? urls.filter((u) => typeof u === 'string') : [] };
    }
    if (text.startsWith('data:image')) return only === 'signature' ? none : { signatures: [], stamps: [text] };
    if (text.startsWith('[')) {
      if (only === 'stamp') return none;
      const parsed = JSON.parse(text);
      if (!Array.isArray(parsed) || parsed.length === 0) return none;
      return { signatures: Array.isArray(parsed[0]) ? parsed : [parsed], stamps: [] };
    }
  } catch {
    // an unreadable text shows as an empty list
  }
  return none;
}

// The text to store for a list: its JSON, or an empty text when nothing is left.
export const assetText = (list: unknown[]) => (list.length === 0 ? '' : JSON.stringify(list));

// A newly registered entry goes last; the oldest ones go once the list is full.
export const withAdded = <T,>(list: T[], entry: T, max: number) => [...list, entry].slice(-max);

export const withMain = <T,>(list: T[], index: number) => [list[index], ...list.filter((_, i) => i !== index)];

export const withoutEntry = <T,>(list: T[], index: number) => list.filter((_, i) => i !== index);

export const assetWord = (type: AssetType) => (type === 'signature' ? '서명' : '도장');
