// The assignment pages' calls to the student web service, and the messages they share.
import { lumetFetch, LUMET_SHORT_ADDRESS } from '../session/api';

export interface UploadedFile {
  name: string;
  mime: string;
  url: string;
  size: number;
  hash: string;
}

export interface NewAssignment {
  title: string;
  description: string;
  activity_type: 'assignment' | 'assessment';
  files: UploadedFile[];
  background_images_json: string;
  questions_json: string;
}

export interface RewardRecord {
  student_id: unknown;
  student_name: unknown;
  grade: unknown;
  class_num: unknown;
  number: unknown;
  delta: number;
  reason: string;
}

export const kNoCharacter = 'student_has_no_character';

export const idPath = (id: string | number) => encodeURIComponent(String(id));

export const jsonBody = (method: string, body: unknown): RequestInit => ({ method, body: JSON.stringify(body) });

export async function readJson(response: Response): Promise<any> {
  return response.json().catch(() => null);
}

export async function uploadFile(file: File): Promise<UploadedFile> {
  const form = new FormData();
  form.append('file', file);
  const response = await lumetFetch('/api/assignments/upload', { method: 'POST', body: form });
  if (!response.ok) {
    const text = await response.text().catch(() => '');
    throw new Error(`Wasabi 업로드 실패: ${text || response.statusText}`);
  }
  return (await response.json()) as UploadedFile;
}

// Every file uploaded at once; the first failure fails the whole choice.
export const uploadAll = (files: File[]) => Promise.all(files.map(uploadFile));

export async function publish(id: string | number): Promise<Response> {
  return lumetFetch(`/api/assignments/${idPath(id)}/publish`, jsonBody('POST', { publish: true }));
}

// Creates the draft and publishes it at once.
export async function createAndPublish(record: NewAssignment): Promise<void> {
  const created = await lumetFetch('/api/assignments', jsonBody('POST', record));
  if (!created.ok) throw new Error('초안 생성 실패');
  const { id } = (await readJson(created)) ?? {};
  if (id === undefined || id === null || id === '') throw new Error('초안 생성 실패');
  const published = await publish(id);
  if (!published.ok) throw new Error('배포 실패');
}

// Resolves with the reply's `error` on a refused reward, and with null when it was stored.
export async function postReward(record: RewardRecord): Promise<string | null> {
  const response = await lumetFetch('/api/derezor/growth/reward', jsonBody('POST', record));
  if (response.ok) return null;
  const body = await readJson(response);
  return typeof body?.error === 'string' ? body.error : '';
}

export const publishedLink = (id: string | number) => `https://${LUMET_SHORT_ADDRESS}/student/dashboard/assignments/${id}`;

export const messageOf = (err: unknown, fallback: string) => (err instanceof Error && err.message ? err.message : fallback);

// The file's name without its last extension.
export function titleFromFileName(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}
