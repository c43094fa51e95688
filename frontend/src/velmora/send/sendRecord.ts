// The field list a send or a local save carries, and the body of a send.
import {
  isAssetField,
  isOverlay,
  metaOptionsField,
  senderOverlayField,
  type DocOptions,
  type Field,
  type Stroke,
} from '../editor/editorTypes';
import { sendPages } from './pageImages';

export function outgoingFields(fields: readonly Field[], options: DocOptions, strokes: readonly Stroke[], pages: number): Field[] {
  const list = [...fields, metaOptionsField(options)];
  if (strokes.length > 0) list.push(senderOverlayField([...strokes], pages));
  return list;
}

export interface SendRecord {
  title: string;
  content: string;
  background_url: string;
  background_images_json: string;
  fields_json: string;
  requires_signature: boolean;
  target_user_ids: (string | number)[];
  is_draft: boolean;
}

export function sendRecord(title: string, fields: readonly Field[], source: string, recipients: readonly (string | number)[]): SendRecord {
  return {
    title,
    content: 'Doc',
    ...sendPages(source),
    fields_json: JSON.stringify(fields),
    requires_signature: fields.some((f) => f.type === 'signature' && !isOverlay(f)),
    target_user_ids: [...recipients],
    is_draft: false,
  };
}

// The fields of a sent document copied back to the local drafts (recall, resend): the signatures
// go, and so do the pen-overlay fields: they would come back as empty full-page signature fields
// that cannot be cleared and are sent again beside the next overlay. The teacher's own stamps and
// signatures stay with their images: without them they would be empty boxes nobody can fill.
export function fieldsForCopy(fields: readonly Field[]): Field[] {
  return fields
    .filter((f) => !(isOverlay(f) && f.type === 'signature'))
    .map((f) => {
      if (isAssetField(f) && f.signatureData) return f;
      const { signatureData: _dropped, ...rest } = f;
      return rest;
    });
}
