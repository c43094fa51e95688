// Every call of the velmora page to the school server, through the request module.
import { apiFetch } from '../../session/api';
import type { VelmoraUser } from '../editor/editorTypes';
import type { SendRecord } from './sendRecord';
import { normaliseReceived, type ReceivedEntry, type Recipient, type SentDoc } from './velmoraRecords';

export const kVelmoraPath = '/api/plugins/velmora';
const kUsersPath = '/api/core/users?page_size=1000&role=derezor';

const idPath = (id: string | number) => encodeURIComponent(String(id));

function jsonBody(body: unknown): RequestInit {
  return { body: JSON.stringify(body) };
}

async function readJson(response: Response): Promise<any> {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

// The reply's own `error` text, or an empty text.
export async function replyErrorField(response: Response): Promise<string> {
  const body = await readJson(response);
  return body && typeof body.error === 'string' ? body.error : '';
}

// The reply's `error` when it has one, else its status text.
export async function replyError(response: Response): Promise<string> {
  return (await replyErrorField(response)) || response.statusText;
}

async function list<T>(path: string, signal?: AbortSignal): Promise<T[]> {
  const response = await apiFetch(path, signal ? { signal } : {});
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  const body = await readJson(response);
  return Array.isArray(body) ? body : [];
}

export const velmoraApi = {
  sentDocs: () => list<SentDoc>(kVelmoraPath),
  async received(signal?: AbortSignal): Promise<ReceivedEntry[]> {
    const now = new Date();
    return (await list<Record<string, unknown>>(`${kVelmoraPath}/sign`, signal)).map((raw) => normaliseReceived(raw, now));
  },
  async users(): Promise<VelmoraUser[]> {
    const response = await apiFetch(kUsersPath);
    if (!response.ok) throw new Error(`users: ${response.status}`);
    const body = await readJson(response);
    return Array.isArray(body?.users) ? body.users : [];
  },
  // The document, or null on an unsuccessful reply.
  async doc(id: string | number): Promise<SentDoc | null> {
    const response = await apiFetch(`${kVelmoraPath}/${idPath(id)}`);
    if (!response.ok) return null;
    return readJson(response);
  },
  send: (record: SendRecord) => apiFetch(kVelmoraPath, { method: 'POST', ...jsonBody(record) }),
  recall: (id: string | number) => apiFetch(`${kVelmoraPath}/${idPath(id)}/recall`, { method: 'PUT' }),
  deleteSent: (id: string | number) => apiFetch(`${kVelmoraPath}/${idPath(id)}`, { method: 'DELETE' }),
  deleteReceived: (id: string | number) => apiFetch(`${kVelmoraPath}/sign/${idPath(id)}`, { method: 'DELETE' }),
  // Recipients of a sent document; an empty list on any failure.
  async signatures(id: string | number): Promise<Recipient[]> {
    try {
      return await list<Recipient>(`${kVelmoraPath}/${idPath(id)}/signatures`);
    } catch {
      return [];
    }
  },
  submit: (id: string | number, body: { signature_image_url: string; form_data_json: string }) =>
    apiFetch(`${kVelmoraPath}/sign/${idPath(id)}/submit`, { method: 'POST', ...jsonBody(body) }),
  sync: (id: string | number, body: unknown, signal?: AbortSignal) =>
    apiFetch(`${kVelmoraPath}/sign/${idPath(id)}/sync`, { method: 'POST', ...jsonBody(body), ...(signal ? { signal } : {}) }),
};
