// The page images of a local draft put into the converted-page cache, so the page holds
// references instead of images.
import type { BoundOperation } from '../bridge';
import type { ImportedDocument } from './draftTypes';
import { draftSessionId, webpDataUrl } from './pageRefs';
import { storePages } from './importChain';

export async function draftPagesToRefs(app: Record<string, BoundOperation>, draftId: string, images: string[] | null | undefined): Promise<ImportedDocument> {
  if (!images || images.length === 0) return { pageImages: [], serverBgUrl: null, fields: [] };
  return storePages(app, draftSessionId(draftId), images.map(webpDataUrl));
}
