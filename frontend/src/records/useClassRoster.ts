// The class roster of a record page: the local roster at once, then, when the browser is online,
// the school server's list of the class, stored through the roster sync and read back.
import { useEffect, useState } from 'react';
import { apiFetch } from '../session/api';
import { callApp } from '../session/backend';
import { byNumber, type RosterStudent } from './attendanceEvents';

function parsedRoster(text: unknown): RosterStudent[] | null {
  if (typeof text !== 'string' || text === '' || text === '[]') return null;
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list : null;
  } catch {
    return null;
  }
}

interface ServerStudent {
  grade?: unknown;
  class_num?: unknown;
  number?: unknown;
  [field: string]: unknown;
}

async function serverClassList(grade: number, classNum: number): Promise<ServerStudent[] | null> {
  const response = await apiFetch(
    `/api/core/users?role=student&page_size=200&grade=${encodeURIComponent(grade)}&class_num=${encodeURIComponent(classNum)}`,
  );
  if (!response.ok) return null;
  const body = await response.json();
  const users: ServerStudent[] = Array.isArray(body?.users) ? body.users : [];
  return users
    .filter((u) => Number(u.grade) === grade && Number(u.class_num) === classNum)
    .sort((a, b) => Number(a.number) - Number(b.number));
}

export function useClassRoster(grade: number, classNum: number): RosterStudent[] {
  return useClassRosterState(grade, classNum).roster;
}

// The roster with a flag that is on until the local roster of the class has been read.
export function useClassRosterState(grade: number, classNum: number): { roster: RosterStudent[]; loading: boolean } {
  const [roster, setRoster] = useState<RosterStudent[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let current = true;
    const show = (text: unknown) => {
      const list = parsedRoster(text);
      if (current && list) setRoster([...list].sort(byNumber));
    };
    if (!grade || !classNum) {
      setRoster([]);
      setLoading(false);
      return;
    }
    void (async () => {
      try {
        const text = await callApp('GetLocalStudents', grade, classNum);
        if (current && parsedRoster(text) === null) setRoster([]);
        show(text);
      } catch (err) {
        console.error('로컬 학생 명단을 읽지 못했습니다', err);
      }
      if (current) setLoading(false);
      if (!navigator.onLine) return;
      try {
        const users = await serverClassList(grade, classNum);
        if (users === null || !current) return;
        await callApp('SyncLocalStudentsConfig', grade, classNum, JSON.stringify(users));
        show(await callApp('GetLocalStudents', grade, classNum));
      } catch (err) {
        console.error('서버 학생 명단을 반영하지 못했습니다', err);
      }
    })();
    return () => {
      current = false;
    };
  }, [grade, classNum]);

  return { roster, loading };
}
