// Page references of the velmora page and the converted-page cache they point into.
import type { PageRef } from './draftTypes';

const kSqlitePrefix = 'sqlite:';
const kWebpPrefix = 'data:image/webp;base64,';

export interface CacheRef {
  sessionId: string;
  index: number;
}

// The session and index of a "sqlite:" reference (split at its last ":"), else null.
export function parseCacheRef(ref: PageRef): CacheRef | null {
  if (!ref.startsWith(kSqlitePrefix)) return null;
  const rest = ref.slice(kSqlitePrefix.length);
  const cut = rest.lastIndexOf(':');
  if (cut < 0) return null;
  const index = Number(rest.slice(cut + 1));
  if (!Number.isInteger(index) || index < 0) return null;
  return { sessionId: rest.slice(0, cut), index };
}

export const cacheRef = (sessionId: string, index: number): PageRef => `${kSqlitePrefix}${sessionId}:${index}`;

// The image address of a reference that needs no cache lookup; null for a "sqlite:" one.
export function directImageUrl(ref: PageRef): string | null {
  if (ref.startsWith(kSqlitePrefix)) return null;
  if (/^(data:|blob:|http|\/)/.test(ref)) return ref;
  return kWebpPrefix + ref;
}

export const webpDataUrl = (base64: string) => kWebpPrefix + base64;

// A page text as a data URL: unchanged when it is one, else WebP Base64.
export const asDataUrl = (page: string) => (page.startsWith('data:') ? page : kWebpPrefix + page);

// The Base64 of a page text: after the first "," of a data URL, else the text.
export function bareBase64(page: string): string {
  if (!page.startsWith('data:')) return page;
  const comma = page.indexOf(',');
  return comma < 0 ? page : page.slice(comma + 1);
}

const base36 = () => Math.floor(Math.random() * 36).toString(36);

export const newImportSessionId = (now = Date.now()) =>
  `doc_${now}_${Array.from({ length: 6 }, base36).join('')}`;

export const draftSessionId = (draftId: string, now = Date.now()) => `draft_${draftId}_${now}`;
