// Field and stroke records of a velmora document, as they travel in `fields_json` and
// `strokes_json`, and the reserved fields that carry options and whole-page drawings.
import { META_OPTIONS_ID, OVERLAY_META_ID, PAGE_HEIGHT, PAGE_WIDTH, type Stroke, type StrokePoint, type VelmoraField } from '../draftTypes';

export type { Stroke, StrokePoint };
export type Field = VelmoraField;
export type FieldType = VelmoraField['type'];

export const kPageWidth = PAGE_WIDTH;
export const kPageHeight = PAGE_HEIGHT;
// Pen strokes are kept at twice the page box so they stay sharp when printed.
export const kStrokeScale = 2;

export interface DocOptions {
  mergeSignatures: boolean;
  sharedSingleDoc: boolean;
}

export interface VelmoraUser {
  id: string | number;
  name?: string;
  role?: string;
  department?: string;
  number?: number;
  grade?: number | string;
  class_num?: number | string;
}

export const kMetaOptionsId = META_OPTIONS_ID;
export const kOverlayMetaId = OVERLAY_META_ID;
export const kSenderOverlayId = 'derezor_canvas_overlay';
export const kSignerOverlayId = 'full_canvas_overlay';
export const kSignatureAssetLabel = '내 사인';
export const kStampAssetLabel = '내 도장';
export const kDefaultFontSize = 13;
export const kMinFontSize = 8;
export const kMaxFontSize = 72;

// Ids sort in the order strokes were begun, whichever program drew them.
export function newStrokeId(now: number = Date.now(), random: () => number = Math.random): string {
  const tail = Math.floor(random() * 36 ** 6).toString(36).padStart(6, '0');
  return `s${now.toString(36).padStart(9, '0')}${tail}`;
}

export function isOverlay(field: Pick<Field, 'id'>): boolean {
  return String(field.id).includes('canvas_overlay');
}

// The fields that only carry options; they are never drawn.
export function isOptionsField(field: Pick<Field, 'id'>): boolean {
  return field.id === kMetaOptionsId || field.id === kOverlayMetaId;
}

export function isAssetField(field: Pick<Field, 'isAsset' | 'label'>): boolean {
  return field.isAsset === true || field.label === kSignatureAssetLabel || field.label === kStampAssetLabel;
}

export function pageCount(pages: readonly unknown[]): number {
  return Math.max(1, pages.length);
}

export function metaOptionsField(options: DocOptions): Field {
  return {
    id: kMetaOptionsId,
    type: 'text',
    x: -100,
    y: -100,
    width: 0,
    height: 0,
    label: kMetaOptionsId,
    value: JSON.stringify({ mergeSignatures: options.mergeSignatures, sharedSingleDoc: options.sharedSingleDoc }),
  };
}

function fullPageOverlay(id: string, label: string, strokes: Stroke[], pages: number): Field {
  return {
    id,
    type: 'signature',
    x: 0,
    y: 0,
    width: kPageWidth,
    height: kPageHeight * Math.max(1, pages),
    label,
    signatureData: JSON.stringify(strokes),
  };
}

export function senderOverlayField(strokes: Stroke[], pages: number): Field {
  return fullPageOverlay(kSenderOverlayId, '선생님 펜선', strokes, pages);
}

export function signerOverlayField(strokes: Stroke[], pages: number): Field {
  return fullPageOverlay(kSignerOverlayId, '전체 화면 펜선', strokes, pages);
}

function parseObject(text: unknown): Record<string, unknown> | null {
  if (typeof text !== 'string') return null;
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

// The options a document's first options field carries; absent or unreadable options are off.
export function readOptions(fields: readonly Field[]): DocOptions {
  const first = fields.find((f) => f.id === kMetaOptionsId || f.id === kOverlayMetaId);
  const value = parseObject(first?.value);
  return { mergeSignatures: value?.mergeSignatures === true, sharedSingleDoc: value?.sharedSingleDoc === true };
}

// Only the META_OPTIONS field says whether a document is shared.
export function isSharedDoc(fields: readonly Field[]): boolean {
  const meta = fields.find((f) => f.id === kMetaOptionsId);
  return parseObject(meta?.value)?.sharedSingleDoc === true;
}

// A field list from JSON text, or null when the text is not a JSON array.
export function parseFields(text: unknown): Field[] | null {
  if (typeof text !== 'string' || !text) return null;
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? (value.filter((f) => f && typeof f === 'object') as Field[]) : null;
  } catch {
    return null;
  }
}

export function parseStrokes(text: unknown): Stroke[] | null {
  if (typeof text !== 'string' || !text) return null;
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? (value as Stroke[]) : null;
  } catch {
    return null;
  }
}
