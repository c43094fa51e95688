// The page images of a document in the forms the school server and the local drafts take them.

const kDataPrefix = /^data:image\/[^;,]*;base64,/;

export function withoutDataPrefix(text: string): string {
  return text.replace(kDataPrefix, '');
}

function parseArray(text: string): unknown[] | null {
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

function texts(list: unknown[]): string[] {
  return list.filter((v): v is string => typeof v === 'string');
}

// What a send or a local save takes the page images from: `serverBgUrl`, else `backgroundUrl`.
export function pageSource(serverBgUrl: string | null | undefined, backgroundUrl: string | null | undefined): string {
  return serverBgUrl || backgroundUrl || '';
}

// Bare Base64 of each page for a local save; a text that is neither a JSON array nor a data URL
// (a "sqlite:" reference, say) gives no page.
export function localDraftPages(source: string): string[] {
  if (!source) return [];
  if (source.startsWith('[')) {
    const list = parseArray(source);
    return list ? texts(list).map(withoutDataPrefix) : [];
  }
  return kDataPrefix.test(source) ? [withoutDataPrefix(source)] : [];
}

export interface ServerPages {
  background_url?: string | null;
  background_images_json?: string | null;
}

// Pages of a document kept by the school server, in order, as they were sent.
export function serverDocPageList(doc: ServerPages): string[] {
  const images = doc.background_images_json ? parseArray(doc.background_images_json) : null;
  if (images && images.length > 0) return texts(images);
  const url = doc.background_url ?? '';
  if (!url) return [];
  const list = url.trim().startsWith('[') ? parseArray(url.trim()) : null;
  return list ? texts(list) : [url];
}

export function serverDocPages(doc: ServerPages): string[] {
  return serverDocPageList(doc).map(withoutDataPrefix);
}

// How a send carries its pages: one page in `background_url`, two or more in
// `background_images_json`.
export function sendPages(source: string): { background_url: string; background_images_json: string } {
  if (source.startsWith('[')) {
    const list = parseArray(source);
    if (list && list.length > 1) return { background_url: '', background_images_json: source };
    if (list && list.length === 1) return { background_url: String(list[0]), background_images_json: '' };
  }
  return { background_url: source, background_images_json: '' };
}
