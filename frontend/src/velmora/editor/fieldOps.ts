// Changes to the field list made by the toolbar, the pad and the asset picker.
import {
  isAssetField,
  isOverlay,
  kDefaultFontSize,
  kMaxFontSize,
  kMinFontSize,
  kSignatureAssetLabel,
  kStampAssetLabel,
  type Field,
  type FieldType,
  type Stroke,
  type VelmoraUser,
} from './editorTypes';

export type AssetKind = 'signature' | 'stamp';

export const kSignedByOtherMessage = '다른 분이 이미 서명한 칸입니다. 비어 있는 서명란에 서명해 주세요.';

export function newField(type: FieldType, now: number): Field {
  return { id: `field_${now}`, type, x: 10, y: 10, width: 200, height: 50, label: '' };
}

// The first signer keeps a field: nothing goes into one that holds another user's signature.
function heldByOther(field: Field | undefined, userId: string | number | undefined): boolean {
  return field !== undefined && !!field.signatureData && signedByOther(field, userId);
}

// `userId` is the signed-in user: a field meant for someone else is never the target. A signer
// (`signer` set) is recorded on the field, so they alone may take the insertion back. Null when
// the target holds another user's signature.
export function insertAsset(
  fields: readonly Field[],
  activeSignField: string | null,
  value: string,
  kind: AssetKind,
  now: number,
  userId: string | number | undefined,
  signer = false,
): Field[] | null {
  if (activeSignField !== null && heldByOther(fields.find((f) => f.id === activeSignField), userId)) return null;
  const signedBy = signer && userId !== undefined ? { signedBy: String(userId) } : {};
  const assetLabel = kind === 'stamp' ? kStampAssetLabel : kSignatureAssetLabel;
  const open = (f: Field) => !isForSomeoneElse(f, userId);
  const target =
    fields.find((f) => activeSignField !== null && f.id === activeSignField && open(f)) ??
    fields.find((f) => f.type === 'signature' && !f.signatureData && f.isAsset !== true && !isOverlay(f) && open(f));
  if (target) {
    const openedAs = signer ? { openedAs: { label: target.label, ...(target.isAsset === undefined ? {} : { isAsset: target.isAsset }) } } : {};
    return fields.map((f) =>
      f.id === target.id ? { ...f, signatureData: value, isAsset: true, label: f.label || assetLabel, ...signedBy, ...openedAs } : f,
    );
  }
  const size = kind === 'stamp' ? { width: 100, height: 100 } : { width: 140, height: 70 };
  return [...fields, { id: `field_${now}`, type: 'signature', x: 10, y: 10, ...size, label: assetLabel, signatureData: value, isAsset: true, ...signedBy }];
}

// A signature drawn on the pad, with whoever drew it: in the designer the sender may clear it
// again, and a signer never may. Null when the field holds another user's signature.
export function signWithPad(fields: readonly Field[], id: string, dataUrl: string, signer: string | number | undefined): Field[] | null {
  if (heldByOther(fields.find((f) => f.id === id), signer)) return null;
  const signedBy = signer === undefined ? {} : { signedBy: String(signer) };
  return fields.map((f) => (f.id === id ? { ...f, signatureData: dataUrl, ...signedBy } : f));
}

// What clearing a signature changes: no content, and the label and asset mark the field opened with.
export function clearSignaturePatch(field: Field): Partial<Field> {
  const patch: Partial<Field> = { signatureData: undefined, signedBy: undefined, openedAs: undefined };
  if (field.openedAs) {
    patch.label = field.openedAs.label;
    patch.isAsset = field.openedAs.isAsset;
  }
  return patch;
}

export function signedByOther(field: Field, userId: string | number | undefined): boolean {
  return field.signedBy !== undefined && field.signedBy !== String(userId ?? '');
}

// "초기화": the pen lines go, and so do the drawings kept in overlay fields; options stay.
export function withoutDrawings(fields: readonly Field[]): Field[] {
  return fields.filter((f) => !(isOverlay(f) && f.signatureData));
}

export function steppedFontSize(field: Field, direction: 1 | -1): number {
  const size = (field.fontSize ?? kDefaultFontSize) + direction;
  return Math.min(kMaxFontSize, Math.max(kMinFontSize, size));
}

export function missingRequired(fields: readonly Field[], strokes: readonly Stroke[]): number {
  return fields.filter((f) => f.required === true && !f.value && !strokes.some((s) => s.fieldId === f.id)).length;
}

export function assigneeName(id: string | number, users: readonly VelmoraUser[]): string {
  const user = users.find((u) => String(u.id) === String(id));
  if (!user) return '(수신자)';
  const hasClass = user.grade !== undefined && user.grade !== null && user.grade !== '' && user.class_num !== undefined && user.class_num !== null && user.class_num !== '';
  return hasClass ? `${user.name ?? ''} ${user.grade}-${user.class_num}` : user.name ?? '';
}

export interface SignContext {
  readOnly: boolean;
  isSigned: boolean;
  // The signed-in user's id.
  viewerId: string | number | undefined;
  users: readonly VelmoraUser[];
}

function assigned(field: Field): boolean {
  return field.assignedRecipientId !== undefined && field.assignedRecipientId !== null && field.assignedRecipientId !== '';
}

export function isForSomeoneElse(field: Field, userId: string | number | undefined): boolean {
  return assigned(field) && String(field.assignedRecipientId) !== String(userId ?? '');
}

// Only the label of an empty field is faded; a signature in it shows as it is.
export function isDimmed(field: Field, context: SignContext): boolean {
  return context.readOnly && !field.signatureData && isForSomeoneElse(field, context.viewerId);
}

// A field that could be signed on the pad, whether or not it holds a signature yet.
function ownSignatureField(field: Field, context: SignContext): boolean {
  return (
    !context.isSigned &&
    field.type === 'signature' &&
    !isOverlay(field) &&
    !isAssetField(field) &&
    !isForSomeoneElse(field, context.viewerId)
  );
}

export function canSign(field: Field, context: SignContext): boolean {
  return ownSignatureField(field, context) && !field.signatureData;
}

// A signature its signer made in the signer view (drawn, or inserted into a field already there)
// may be cleared by them until the document is submitted; a field the insertion added is
// removed with its "✕" instead, and what the sender laid is never cleared.
export function canClearSignature(field: Field, context: SignContext): boolean {
  if (context.readOnly || context.isSigned || field.type !== 'signature' || isOverlay(field) || !field.signatureData) return false;
  if (field.signedBy === undefined || field.signedBy !== String(context.viewerId ?? '')) return false;
  if (isForSomeoneElse(field, context.viewerId)) return false;
  return !isAssetField(field) || field.openedAs !== undefined;
}

// What an empty signature field reads.
export function signatureLabel(field: Field, context: SignContext): string {
  if (assigned(field)) return `${assigneeName(field.assignedRecipientId!, context.users)} 서명란`;
  if (canSign(field, context)) return '서명하기';
  return '서명란';
}
