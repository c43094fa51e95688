// The class roster of a record page: the local roster at once, then, when the page asks for it and
// the browser is online, the school server's list of the class, stored through the roster sync and
// read back. An empty or unreadable re-read keeps what is shown.
import { useEffect, useState } from 'react';
import { apiFetch } from '../session/api';
import { wholeNumber, type UserRecord } from '../ui/user';
import { classUsers, getLocalStudents, RosterUnreadable, type RosterStudent } from '../ui/students';
import { syncLocalStudentsConfig } from './calls';

const byNumber = (a: RosterStudent, b: RosterStudent) => Number(a.number) - Number(b.number);

async function refreshFromServer(grade: number, classNum: number): Promise<boolean> {
  const response = await apiFetch(`/api/core/users?role=student&page_size=200&grade=${grade}&class_num=${classNum}`);
  if (!response.ok) return false;
  const body = await response.json();
  await syncLocalStudentsConfig(grade, classNum, JSON.stringify(classUsers(body?.users, grade, classNum)));
  return true;
}

export interface RosterOptions {
  // Off for pages that must not write the roster (the server list replaces the local one).
  serverRefresh?: boolean;
  // A value whose change reads the roster again (a new sign-in of the same class).
  reloadOn?: unknown;
}

// The roster with a flag that is on until the local roster of the class has been read.
export function useClassRosterState(
  grade: number,
  classNum: number,
  { serverRefresh = true, reloadOn }: RosterOptions = {},
): { roster: RosterStudent[]; loading: boolean } {
  const [roster, setRoster] = useState<RosterStudent[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let current = true;
    // an empty or unreadable re-read keeps what is shown
    const show = (list: RosterStudent[]) => {
      if (current && list.length > 0) setRoster([...list].sort(byNumber));
    };
    if (!grade || !classNum) {
      setRoster([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    void (async () => {
      try {
        const list = await getLocalStudents(grade, classNum);
        if (current && list.length === 0) setRoster([]);
        show(list);
      } catch (err) {
        if (!(err instanceof RosterUnreadable)) console.error('로컬 학생 명단을 읽지 못했습니다', err);
        else if (current) setRoster([]);
      }
      if (current) setLoading(false);
      if (!serverRefresh || !navigator.onLine || !current) return;
      try {
        if (!(await refreshFromServer(grade, classNum))) return;
        show(await getLocalStudents(grade, classNum));
      } catch (err) {
        if (!(err instanceof RosterUnreadable)) console.error('서버 학생 명단을 반영하지 못했습니다', err);
      }
    })();
    return () => {
      current = false;
    };
  }, [grade, classNum, serverRefresh, reloadOn]);

  return { roster, loading };
}

export function useClassRoster(grade: number, classNum: number): RosterStudent[] {
  return useClassRosterState(grade, classNum).roster;
}

// The roster of the signed-in teacher's own class.
export function useClassStudents(
  user: UserRecord,
  options: RosterOptions,
): { students: RosterStudent[]; loading: boolean; grade: number; classNum: number } {
  const grade = wholeNumber(user.grade);
  const classNum = wholeNumber(user.classNum);
  const { roster, loading } = useClassRosterState(grade, classNum, { ...options, reloadOn: user });
  return { students: roster, loading, grade, classNum };
}
