// The class roster as the record pages read it from the local store and from the school server.
import { invoke } from '../bridge';
import { parseJsonText } from '../bridge/jsonText';

export interface RosterStudent {
  id: string;
  number: number;
  name: string;
  grade: number;
  class_num: number;
  gender?: string;
  is_active?: boolean;
  [field: string]: unknown;
}

// An answer of the roster that is neither a list nor empty: a failure, never "no students".
export class RosterUnreadable extends Error {
  constructor() {
    super('roster answer is not a list');
  }
}

// The local roster of a class (0, 0: every class). The back end answers JSON text; the empty text,
// "[]" and null mean no students.
export async function getLocalStudents(grade: number, classNum: number): Promise<RosterStudent[]> {
  const answer = await invoke('GetLocalStudents', grade, classNum);
  if (answer === null || answer === undefined || answer === '' || answer === '[]') return [];
  let list: unknown;
  try {
    list = parseJsonText(answer);
  } catch {
    throw new RosterUnreadable();
  }
  if (list === null) return [];
  if (!Array.isArray(list)) throw new RosterUnreadable();
  return list;
}

// A whole number the way the roster reads one: a JSON number cut toward zero, or the integer at
// the start of a text; otherwise 0.
export function safeInt(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.trunc(value) : 0;
  if (typeof value === 'string') {
    const match = /^\s*([+-]?\d+)/.exec(value);
    return match ? parseInt(match[1], 10) : 0;
  }
  return 0;
}

// The server's `users` of one class, by number.
export function classUsers(users: unknown, grade: number, classNum: number): Record<string, unknown>[] {
  if (!Array.isArray(users)) return [];
  return users
    .filter((u): u is Record<string, unknown> => typeof u === 'object' && u !== null)
    .filter((u) => safeInt(u.grade) === grade && safeInt(u.class_num) === classNum)
    .sort((a, b) => safeInt(a.number) - safeInt(b.number));
}

// Six characters as "123-456"; anything else as it stands; "—" when empty.
export function consentCodeText(code: unknown): string {
  const text = typeof code === 'string' ? code : '';
  if (text.length === 6) return `${text.slice(0, 3)}-${text.slice(3)}`;
  return text || '—';
}
