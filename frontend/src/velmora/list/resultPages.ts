// What the result viewer lays out: the document's pages and, per block, the fields over them.
import { parseFields, type Field } from '../editor/editorTypes';
import type { Recipient, SentDoc } from '../send/velmoraRecords';

export interface ResultData {
  doc: SentDoc;
  pageImages: string[];
  fields?: Field[];
  userRecipient?: Recipient;
  bulk?: boolean;
  userRecipients?: Recipient[];
  merged?: boolean;
  background?: string | null;
}

export interface ResultBlock {
  key: string;
  tag: string;
  fields: Field[];
}

function jsonArray(text: unknown): string[] | null {
  if (typeof text !== 'string' || !text) return null;
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? value.map(String) : null;
  } catch {
    return null;
  }
}

export function resultPages(data: ResultData): string[] {
  const images = jsonArray(data.doc.background_images_json);
  if (images && images.length > 0) return images;
  const urls = jsonArray(data.doc.background_url);
  if (urls) return urls;
  return data.pageImages;
}

// The one background shown when there are no pages.
export function resultBackground(data: ResultData): string | null {
  const text = data.doc.background_url || data.background || '';
  if (!text) return null;
  return /^(data:|http|blob:|sqlite:)/.test(text) ? text : `data:image/webp;base64,${text}`;
}

export function recipientFields(recipient: Recipient): Field[] {
  return parseFields(recipient.form_data_json) ?? [];
}

export function resultBlocks(data: ResultData): ResultBlock[] {
  const recipients = data.userRecipients ?? [];
  if (data.bulk && data.merged) {
    return [{ key: 'merged', tag: `통합 결과 페이지 (${recipients.length}명 병합됨)`, fields: recipients.flatMap(recipientFields) }];
  }
  if (data.bulk) {
    return recipients.map((r) => ({
      key: String(r.id),
      tag: `작성자: ${r.user?.name || '알수없음'} (${r.user?.role ?? ''})`,
      fields: recipientFields(r),
    }));
  }
  return [{ key: 'single', tag: '', fields: data.fields ?? [] }];
}
