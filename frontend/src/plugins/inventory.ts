// The shared inventory of the school server: items, their loans and uses, and what a page sends.
import { apiRequest } from './pluginFetch';

export type ItemType = 'rental' | 'consumable';

export interface InventoryTransaction {
  id: string | number;
  actor_name?: string;
  target_class?: string;
  action_type?: string;
  quantity?: number;
  remark?: string;
  status?: string;
  action_date?: string;
}

export interface InventoryItem {
  id: string | number;
  category?: string;
  name: string;
  item_type?: string;
  total_quantity: number;
  current_quantity: number;
  damaged_quantity?: number;
  photo_json?: string;
  transactions?: InventoryTransaction[] | null;
}

export interface InventoryUser {
  name?: string;
  role?: string;
  grade?: number | string;
  classNum?: number | string;
}

export const kInventoryPath = '/api/core/inventory';
export const kAnonymousConsumer = '익명(관리자 소모)';
export const kPhotoSide = 800;
export const kHistoryPageSize = 10;

export const isConsumable = (item: { item_type?: string }) => item.item_type === 'consumable';

// The photo's stored size: the longer side at most 800 pixels, the aspect ratio kept.
export function scaledSize(width: number, height: number): { width: number; height: number } {
  if (width > height) {
    if (width <= kPhotoSide) return { width, height };
    return { width: kPhotoSide, height: Math.round((height * kPhotoSide) / width) };
  }
  if (height <= kPhotoSide) return { width, height };
  return { width: Math.round((width * kPhotoSide) / height), height: kPhotoSide };
}

// The image file drawn at its stored size and encoded as a JPEG data URL.
export function resizePhoto(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const image = new Image();
    image.onload = () => {
      URL.revokeObjectURL(url);
      const size = scaledSize(image.naturalWidth, image.naturalHeight);
      const canvas = document.createElement('canvas');
      canvas.width = size.width;
      canvas.height = size.height;
      const context = canvas.getContext('2d');
      if (!context) {
        reject(new Error('no 2d canvas'));
        return;
      }
      context.drawImage(image, 0, 0, size.width, size.height);
      resolve(canvas.toDataURL('image/jpeg', 0.8));
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('the image could not be decoded'));
    };
    image.src = url;
  });
}

// A typed quantity: text that is no number, or 0, counts as 1.
export function typedQuantity(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n !== 0 ? n : 1;
}

export function defaultClass(user: InventoryUser): string {
  return user.grade && user.classNum ? `${user.grade}학년 ${user.classNum}반` : '';
}

export function defaultPerson(user: InventoryUser): string {
  if (!user.name) return '';
  return user.role === 'derezor' ? `${user.name} 선생님` : user.name;
}

export interface ActionFields {
  targetClass: string;
  person: string;
  quantity: number;
  remark: string;
}

// The body of a loan or a use, or the message refusing it before any request.
export function actionRequest(
  item: InventoryItem,
  fields: ActionFields,
): { body: Record<string, unknown> } | { refused: string } {
  const person = fields.person.trim();
  if (!isConsumable(item) && person === '') return { refused: '대상자(대여자) 이름을 기입해주세요.' };
  if (!Number.isInteger(fields.quantity) || fields.quantity < 1 || fields.quantity > item.current_quantity) {
    return { refused: '잔여 수량 범위 내에서 입력해주세요.' };
  }
  return {
    body: {
      actor_name: person === '' ? kAnonymousConsumer : person,
      target_class: fields.targetClass.trim(),
      action_type: isConsumable(item) ? 'consume' : 'rent',
      quantity: fields.quantity,
      remark: fields.remark.trim(),
    },
  };
}

// What a failed write tells: the server's own error after the prefix, else `fallback`; a reply
// that is not JSON counts as a failed request.
export async function refusal(response: Response, prefix: string, fallback = ''): Promise<string> {
  try {
    const reply = (await response.json()) as { error?: unknown } | null;
    const error = reply && typeof reply.error === 'string' && reply.error ? reply.error : fallback;
    return `${prefix}${error}`;
  } catch {
    return '오류가 발생했습니다.';
  }
}

export function itemPath(id: string | number): string {
  return `${kInventoryPath}/${encodeURIComponent(String(id))}`;
}

export function sendReturn(transactionId: string | number, isDamaged: boolean, remark: string): Promise<Response> {
  return apiRequest(`${kInventoryPath}/transactions/${encodeURIComponent(String(transactionId))}/return`, 'PUT', {
    is_damaged: isDamaged,
    remark,
  });
}

export function transactionDate(text: unknown): string {
  const d = typeof text === 'string' && text ? new Date(text) : null;
  if (!d || Number.isNaN(d.getTime())) return '';
  return d.toLocaleString('ko-KR', { month: 'long', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}
