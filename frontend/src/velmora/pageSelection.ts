// The pages a teacher keeps for sending, in document order, with their data URLs alongside.
import type { PageRef } from './draftTypes';

export interface SelectedPages {
  pageImages: PageRef[];
  serverBgUrl: string | null;
}

export function keepSelectedPages(pageImages: PageRef[], serverBgUrl: string | null, selected: ReadonlySet<number>): SelectedPages {
  const keep = pageImages.map((_, i) => i).filter((i) => selected.has(i));
  let urls: unknown = null;
  try {
    urls = serverBgUrl ? JSON.parse(serverBgUrl) : null;
  } catch {
    urls = null;
  }
  return {
    pageImages: keep.map((i) => pageImages[i]),
    serverBgUrl: Array.isArray(urls) ? JSON.stringify(keep.map((i) => urls[i]).filter((u) => u !== undefined)) : serverBgUrl,
  };
}
