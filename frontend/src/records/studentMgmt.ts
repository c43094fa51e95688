// What the student management page shows of a student, apart from the page.
import type { RosterStudent } from '../ui/students';
export { consentCodeText } from '../ui/students';

export interface ParentLink {
  student_id: string;
  has_parent?: boolean;
  parents?: Array<{ name?: string }>;
  [field: string]: unknown;
}

export function pinKey(s: Pick<RosterStudent, 'grade' | 'class_num' | 'number' | 'name'>): string {
  return `${s.grade}_${s.class_num}_${s.number}_${s.name}`;
}

export function linksByStudent(list: unknown): Record<string, ParentLink> {
  const map: Record<string, ParentLink> = {};
  if (!Array.isArray(list)) return map;
  for (const link of list) {
    if (link && typeof link === 'object' && typeof link.student_id === 'string') map[link.student_id] = link;
  }
  return map;
}

export function guardianName(link: ParentLink): string {
  const first = Array.isArray(link.parents) ? link.parents[0] : undefined;
  return (typeof first?.name === 'string' && first.name) || '보호자';
}

export function classQuery(grade: number, classNum: number): string {
  const parts: string[] = [];
  if (grade > 0) parts.push(`grade=${grade}`);
  if (classNum > 0) parts.push(`class_num=${classNum}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

export function readStored<T>(key: string): T | null {
  try {
    const text = localStorage.getItem(key);
    return text === null ? null : (JSON.parse(text) as T);
  } catch {
    return null;
  }
}

export function storeValue(key: string, value: unknown) {
  try {
    localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
  } catch {
    // storage unavailable: the value lives only in the page
  }
}
