// The sign-in result of the back end and the user record the root receives from the school screens.
import type { LoginResult } from '../bridge/operations.gen';
import type { UserRecord } from '../ui/user';

export type { LoginResult };


function common(r: LoginResult): UserRecord {
  return {
    id: r.user_id ?? '',
    name: r.user_name ?? '',
    role: r.user_role ?? '',
    school: r.school_name ?? '',
    department: r.department ?? '',
    grade: r.grade ?? 0,
    classNum: r.class_num ?? 0,
    taskName: r.task_name ?? '',
  };
}

export function userFromSignIn(r: LoginResult): UserRecord {
  return { ...common(r), classPhone: r.class_phone ?? '', isOffline: r.is_offline === true };
}

// A sign-up answered by the server carries no offline mark; one kept for later (the server could
// not be reached) says so, so that the frame does not treat the teacher as online.
export function userFromSignUp(r: LoginResult): UserRecord {
  const user: UserRecord = { ...common(r), position: r.position ?? '', classPhone: r.class_phone ?? '' };
  if (r.is_offline === true) user.isOffline = true;
  return user;
}

export function storageGet(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function storageSet(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage unavailable
  }
}

export function storageRemove(key: string) {
  try {
    localStorage.removeItem(key);
  } catch {
    // storage unavailable
  }
}
