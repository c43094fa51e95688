// The school-adoption wizard's exchanges with the school server. While the stored mode is still
// "personal" the page's usual token is the sync server's, so these requests carry the school
// sign-in's own token, or none.
import type { PersonalProfile } from '../ui/user';
import { rosterWorkbookFile, type LocalStudent } from './rosterWorkbook';
import { getToken } from './calls';

const kRegisterTimeoutMs = 30_000;
const kImportTimeoutMs = 10 * 60_000;

export async function schoolToken(): Promise<string> {
  try {
    const token = await getToken();
    return typeof token === 'string' ? token : '';
  } catch {
    return '';
  }
}

export async function schoolPost(
  base: string,
  path: string,
  body: BodyInit,
  timeoutMs: number,
  fetcher: typeof fetch = fetch,
): Promise<Response> {
  const headers = new Headers();
  if (typeof body === 'string') headers.set('Content-Type', 'application/json');
  const token = await schoolToken();
  if (token) headers.set('Authorization', `Bearer ${token}`);
  return fetcher(`${base}${path}`, { method: 'POST', headers, body, signal: AbortSignal.timeout(timeoutMs) });
}

async function jsonObject(reply: Response): Promise<Record<string, any>> {
  try {
    const body = await reply.json();
    return body && typeof body === 'object' && !Array.isArray(body) ? body : {};
  } catch {
    return {};
  }
}

export function registerBody(profile: Partial<PersonalProfile> | null, email: string, password: string, phone: string) {
  const p = profile ?? {};
  return {
    school_code: p.school_code ?? '',
    school_name: p.school_name ?? '',
    login_id: email,
    email,
    name: p.name || email,
    phone: phone.trim(),
    password,
    role: 'derezor',
    grade: p.grade ?? 0,
    class_num: p.class_num ?? 0,
    department: p.department ?? '',
    task_name: p.task_name ?? '',
  };
}

// null on success, else the text to show.
export async function registerAtSchool(
  base: string,
  body: ReturnType<typeof registerBody>,
  fetcher?: typeof fetch,
): Promise<string | null> {
  const reply = await schoolPost(base, '/api/auth/register', JSON.stringify(body), kRegisterTimeoutMs, fetcher);
  if (reply.ok) return null;
  const answer = await jsonObject(reply);
  return typeof answer.error === 'string' && answer.error ? answer.error : '가입에 실패했습니다.';
}

export interface ImportResult {
  total: number;
  created: number;
  skipped: number;
  errors: unknown[];
}

function count(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

export async function importRoster(
  base: string,
  students: LocalStudent[],
  fetcher?: typeof fetch,
): Promise<{ result?: ImportResult; toast: string; error?: string }> {
  const form = new FormData();
  form.append('file', rosterWorkbookFile(students));
  const reply = await schoolPost(base, '/api/users/import-students', form, kImportTimeoutMs, fetcher);
  const answer = await jsonObject(reply);
  if (!reply.ok) {
    const error = typeof answer.error === 'string' && answer.error ? answer.error : '학생 명단 업로드 실패';
    return { toast: error, error };
  }
  const result: ImportResult = {
    total: count(answer.total) ?? students.length,
    created: count(answer.created) ?? 0,
    skipped: count(answer.skipped) ?? 0,
    errors: Array.isArray(answer.errors) ? answer.errors : [],
  };
  return { result, toast: `학생 ${count(answer.created) ?? students.length}명이 학교 서버로 이관되었습니다.` };
}
