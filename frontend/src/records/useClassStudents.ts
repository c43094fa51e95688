// The students of the teacher's own class for a record page: the local roster first, then, when
// the page asks for it and the machine is online, the server's list of that class stored over
// the local one and read again.
import { useEffect, useState } from 'react';
import { App } from '../bridge';
import { apiFetch } from '../session/api';
import { wholeNumber, type UserRecord } from '../shell/user';
import { classUsers, parseStudentList, type Student } from './students';

export interface ClassStudents {
  students: Student[];
  loading: boolean;
  grade: number;
  classNum: number;
}

async function localStudents(grade: number, classNum: number): Promise<Student[]> {
  return parseStudentList(await App.GetLocalStudents(grade, classNum));
}

async function refreshFromServer(grade: number, classNum: number): Promise<boolean> {
  const response = await apiFetch(`/api/core/users?role=student&page_size=200&grade=${grade}&class_num=${classNum}`);
  if (!response.ok) return false;
  const reply = await response.json();
  const list = classUsers(reply?.users, grade, classNum);
  await App.SyncLocalStudentsConfig(grade, classNum, JSON.stringify(list));
  return true;
}

export function useClassStudents(user: UserRecord, { serverRefresh }: { serverRefresh: boolean }): ClassStudents {
  const grade = wholeNumber(user.grade);
  const classNum = wholeNumber(user.classNum);
  const [students, setStudents] = useState<Student[]>([]);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    let live = true;
    if (!grade || !classNum) {
      setStudents([]);
      return;
    }
    setLoading(true);
    (async () => {
      try {
        const local = await localStudents(grade, classNum);
        if (live) setStudents(local);
      } catch (err) {
        console.error('[records] GetLocalStudents failed:', err);
      } finally {
        if (live) setLoading(false);
      }
      if (!serverRefresh || !navigator.onLine) return;
      try {
        if (!(await refreshFromServer(grade, classNum))) return;
        const again = await localStudents(grade, classNum);
        if (live && again.length > 0) setStudents(again);
      } catch (err) {
        console.error('[records] server roster refresh failed:', err);
      }
    })();
    return () => {
      live = false;
    };
  }, [user, grade, classNum, serverRefresh]);

  return { students, loading, grade, classNum };
}
