// The class the student management page shows: the local roster at once, then the school
// server's list merged into it whenever the server answers.
import { useCallback, useEffect, useRef, useState } from 'react';
import { apiFetch } from '../session/api';
import { wholeNumber, type UserRecord } from '../ui/user';
import { classUsers, getLocalStudents, RosterUnreadable, type RosterStudent } from '../ui/students';
import { mergeLocalStudentsConfig } from './calls';

const kOnlineReloadMs = 10_000;

export function studentsQuery(grade: number, classNum: number): string {
  return `/api/core/users?role=student&page_size=100${grade > 0 ? `&grade=${grade}` : ''}${classNum > 0 ? `&class_num=${classNum}` : ''}`;
}

export function useStudentList(user: UserRecord) {
  const userGrade = wholeNumber(user.grade);
  const userClass = wholeNumber(user.classNum);
  const [grade, setGrade] = useState(userGrade);
  const [classNum, setClassNum] = useState(userClass);
  const [students, setStudents] = useState<RosterStudent[]>([]);
  const [loading, setLoading] = useState(true);
  const offline = user.isOffline === true;

  const listClass = useCallback(async (g: number, c: number) => {
    try {
      setStudents(await getLocalStudents(g, c));
    } catch (err) {
      // an unreadable answer keeps the list shown, as a failed read does
      if (!(err instanceof RosterUnreadable)) console.error('[studentmgmt] GetLocalStudents failed:', err);
    }
  }, []);

  const fetchFromServer = useCallback(
    async (g: number, c: number) => {
      if (offline || !navigator.onLine) return;
      try {
        const response = await apiFetch(studentsQuery(g, c));
        if (!response.ok) {
          console.error('[studentmgmt] student list:', response.status);
          return;
        }
        const reply = await response.json();
        try {
          await mergeLocalStudentsConfig(g, c, JSON.stringify(classUsers(reply?.users, g, c)));
        } catch (err) {
          console.error('[studentmgmt] merge failed:', err);
        }
        await listClass(g, c);
      } catch (err) {
        console.error('[studentmgmt] student list failed:', err);
      }
    },
    [offline, listClass],
  );

  const shownGrade = grade || userGrade;
  const shownClass = classNum || userClass;
  const load = useCallback(async () => {
    if (!shownGrade || !shownClass) {
      setStudents([]);
      setLoading(false);
      return;
    }
    await listClass(shownGrade, shownClass);
    setLoading(false);
    void fetchFromServer(shownGrade, shownClass);
  }, [shownGrade, shownClass, listClass, fetchFromServer]);

  useEffect(() => {
    void load();
  }, [load]);

  const lastOnlineReload = useRef(0);
  useEffect(() => {
    const onOnline = () => {
      const now = Date.now();
      if (now - lastOnlineReload.current < kOnlineReloadMs) return;
      lastOnlineReload.current = now;
      void load();
    };
    window.addEventListener('server-online', onOnline);
    return () => window.removeEventListener('server-online', onOnline);
  }, [load]);

  const select = (g: number, c: number) => {
    setGrade(g);
    setClassNum(c);
  };

  return { grade, classNum, setGrade, setClassNum, select, students, loading, listClass, fetchFromServer };
}
