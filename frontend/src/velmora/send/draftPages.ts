import { callApp } from '../../session/backend';

export interface StoredPages {
  pageImages: string[];
  backgroundUrl: string | null;
  serverBgUrl: string | null;
}

// A local draft's page images into the converted-page cache under a "draft_" session, so the
// editor holds short references; the data URLs stay beside them for the next save or send.
export async function storeDraftPages(draftId: string, pages: readonly string[], now = Date.now()): Promise<StoredPages> {
  if (pages.length === 0) return { pageImages: [], backgroundUrl: null, serverBgUrl: null };
  const session = `draft_${draftId}_${now}`;
  const references: string[] = [];
  for (let i = 0; i < pages.length; i += 1) {
    await callApp('SaveConvertedPage', session, i, pages[i]);
    references.push(`sqlite:${session}:${i}`);
  }
  return {
    pageImages: references,
    backgroundUrl: references[0],
    serverBgUrl: JSON.stringify(pages.map((p) => `data:image/webp;base64,${p}`)),
  };
}
