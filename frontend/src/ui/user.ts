// The signed-in teacher as the layout and the pages see it.
import type { PersonalProfile } from '../bridge/operations.gen';

export type { PersonalProfile };
export type AppMode = 'personal' | 'school';

export interface UserRecord {
  id?: string;
  name?: string;
  school?: string;
  department?: string;
  role?: string;
  grade?: number | string;
  classNum?: number | string;
  taskName?: string;
  position?: string;
  classPhone?: string;
  profileImage?: string;
  isOffline?: boolean;
  mode?: AppMode;
  [field: string]: unknown;
}


export function asMode(value: unknown): AppMode | null {
  return value === 'personal' || value === 'school' ? value : null;
}

function present(value: unknown): boolean {
  return value !== undefined && value !== null && value !== '';
}

export function personalUserFromProfile(profile: PersonalProfile): UserRecord {
  const user: UserRecord = {
    id: 'personal-local-user',
    name: profile.name,
    role: 'derezor',
    school: profile.school_name || '',
  };
  const optional: [keyof UserRecord, unknown][] = [
    ['department', profile.department],
    ['taskName', profile.task_name],
    ['position', profile.position],
    ['grade', profile.grade],
    ['classNum', profile.class_num],
    ['profileImage', profile.avatar_base64],
  ];
  for (const [key, value] of optional) if (present(value)) user[key as string] = value;
  user.isOffline = false;
  user.mode = 'personal';
  return user;
}

// "derezor" is the teacher role throughout the system; "teacher" is kept for older records.
const kRoleLabels: Record<string, string> = {
  derezor: '교사',
  teacher: '교사',
  admin: '관리자',
  parent: '학부모',
  student: '학생',
};

export function roleLabel(role: string | undefined): string {
  const key = role ?? '';
  return Object.prototype.hasOwnProperty.call(kRoleLabels, key) ? kRoleLabels[key] : key;
}

// Grade or class as a whole number, 0 when absent or unreadable.
export function wholeNumber(value: unknown): number {
  const n = typeof value === 'number' ? value : parseInt(String(value ?? ''), 10);
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}
