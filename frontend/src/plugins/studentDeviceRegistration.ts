// The student-device session: the registration code, the school it is for, and the roster sent
// with it to the sync server, where students' devices then find their own record.
import { offersAny } from '../bridge';
import { getLocalStudents, RosterUnreadable } from '../ui/students';
import { getToken, LUMET_SHORT_ADDRESS, relayFetch, SYNC_RELAY } from '../session/api';
import { getAppMode, getSchoolCode, getSchoolName, pushPersonalSync } from './calls';

export const kSessionPath = '/api/sync/device/session';
const kPersonalPrefix = 'personal_user_';

const kNoApp = '앱 연결 실패';
const kNeedPersonalLogin = '학생 기기 등록은 개인 계정 로그인이 필요합니다.';
const kNoSchoolCode = '학교 코드를 찾을 수 없습니다.';
const kPushFailed = '클라우드 동기화 실패: ';
const kNoStudents = '등록된 학생이 없습니다. 먼저 학생을 등록해주세요.';
const kSessionFailed = '세션 생성 실패';
const kConnectionFailed = '서버 연결에 실패했습니다.';

const kCodeCount = 900_000; // 100000 to 999999
const kUint32Range = 2 ** 32;

// Six digits without a leading 0, every such number equally likely: draws past the largest whole
// multiple of the count are drawn again, so no remainder is favoured.
export function drawRegistrationCode(fill: (a: Uint32Array) => Uint32Array = (a) => crypto.getRandomValues(a)): string {
  const limit = kUint32Range - (kUint32Range % kCodeCount);
  const cell = new Uint32Array(1);
  for (;;) {
    const value = fill(cell)[0];
    if (value < limit) return String(100_000 + (value % kCodeCount));
  }
}

// What a student's device opens from the QR code.
export function deviceLink(code: string): string {
  return `https://${LUMET_SHORT_ADDRESS}?code=${encodeURIComponent(code)}`;
}

type Storage = (key: string) => string | null;

function readStored(key: string, storage: Storage): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(storage(key) ?? '');
    return value && typeof value === 'object' ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

async function askText(read: () => Promise<unknown>): Promise<string> {
  try {
    return textOf(await read());
  } catch {
    return '';
  }
}

export interface SchoolIdentity {
  code: string;
  name: string;
}

// The school code and name, from the first place that knows each.
export async function findSchool(storage: Storage): Promise<SchoolIdentity> {
  const user = readStored('kestrowan_user', storage);
  let code = textOf(user?.school_code);
  let name = textOf(user?.school);
  if (!name) name = textOf(readStored('offlineUserProfile', storage)?.school);
  if (!code) code = await askText(getSchoolCode);
  if (!name) name = await askText(getSchoolName);
  if (!name && code.startsWith(kPersonalPrefix)) {
    const teacher = textOf(user?.name);
    name = teacher ? `${teacher} 선생님 클래스` : '개인용 클래스';
  }
  if (!name && code) name = '소속 학교 (오프라인)';
  return { code, name };
}

interface RosterStudent {
  id?: unknown;
  grade?: unknown;
  class_num?: unknown;
  number?: unknown;
  name?: unknown;
  gender?: unknown;
}

// The roster as the sync server takes it: a JSON text, one entry per student.
export function rosterText(students: RosterStudent[]): string {
  return JSON.stringify(
    students.map((s) => ({
      id: s.id,
      grade: s.grade,
      class_num: s.class_num,
      number: s.number,
      name: s.name,
      gender: typeof s.gender === 'string' ? s.gender : '',
    })),
  );
}

async function allStudents(): Promise<RosterStudent[]> {
  try {
    return (await getLocalStudents(0, 0)).filter((s) => s && typeof s === 'object');
  } catch (err) {
    if (err instanceof RosterUnreadable) return [];
    throw err;
  }
}

async function pushPersonalCopy(): Promise<string> {
  try {
    const result: { success?: boolean; error?: string } | null = await pushPersonalSync();
    return result?.success ? '' : kPushFailed + textOf(result?.error);
  } catch (err) {
    return kPushFailed + textOf(err);
  }
}

async function failureText(response: Response): Promise<string> {
  try {
    const body: unknown = await response.json();
    const error = body && typeof body === 'object' ? textOf((body as { error?: unknown }).error) : '';
    return error || kSessionFailed;
  } catch {
    return kSessionFailed;
  }
}

export type RegistrationOutcome = { ok: true; code: string } | { ok: false; error: string };

// One registration with `code`; on success the code the session holds (the server's, when it
// answers with one).
export async function registerDevices(code: string, storage: Storage): Promise<RegistrationOutcome> {
  if (!offersAny()) return { ok: false, error: kNoApp };
  const school = await findSchool(storage);
  if (!school.code) {
    const mode = await askText(getAppMode);
    return { ok: false, error: mode === 'personal' ? kNeedPersonalLogin : kNoSchoolCode };
  }
  if (school.code.startsWith(kPersonalPrefix)) {
    const pushError = await pushPersonalCopy();
    if (pushError) return { ok: false, error: pushError };
  }
  const students = await allStudents().catch(() => []);
  if (students.length === 0) return { ok: false, error: kNoStudents };

  try {
    // The roster is children's personal data: the sync server is told whose it is.
    const token = await getToken();
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await relayFetch(`${SYNC_RELAY}${kSessionPath}`, {
      method: 'POST',
      headers,
      body: JSON.stringify({ code, school_code: school.code, school_name: school.name, students: rosterText(students) }),
    });
    if (!response.ok) return { ok: false, error: await failureText(response) };
    const reply: unknown = await response.json();
    const returned = reply && typeof reply === 'object' ? (reply as { code?: unknown }).code : undefined;
    const session = typeof returned === 'number' ? String(returned) : textOf(returned);
    return { ok: true, code: session || code };
  } catch {
    return { ok: false, error: kConnectionFailed };
  }
}
