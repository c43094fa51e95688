// The page images of a local draft put into the converted-page cache, so the page holds
// references instead of images.
import type { ImportedDocument } from './draftTypes';
import { draftSessionId, webpDataUrl } from './pageRefs';
import { storePages } from './importChain';

export async function draftPagesToRefs(draftId: string, images: string[] | null | undefined): Promise<ImportedDocument> {
  if (!images || images.length === 0) return { pageImages: [], serverBgUrl: null, fields: [] };
  return storePages(draftSessionId(draftId), images.map(webpDataUrl));
}
