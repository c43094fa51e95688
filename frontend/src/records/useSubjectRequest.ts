// A subject teacher's marks of the classes whose students they follow: a marked class is fetched
// from the school server every 5 seconds while it is shown.
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { readStored, storeValue } from './studentMgmt';

const kRefreshMs = 5000;

export function useSubjectRequest(
  active: boolean,
  schoolCode: string,
  grade: number,
  classNum: number,
  fetchFromServer: (grade: number, classNum: number) => Promise<void>,
) {
  const [requested, setRequested] = useState<Record<string, boolean>>({});
  const storageKey = `requested_classes_${schoolCode}`;

  useEffect(() => {
    setRequested(readStored<Record<string, boolean>>(storageKey) ?? {});
  }, [storageKey]);

  const marked = requested[`${grade}_${classNum}`] === true;

  useEffect(() => {
    if (!active || !marked || !grade || !classNum) return;
    const timer = window.setInterval(() => void fetchFromServer(grade, classNum), kRefreshMs);
    return () => window.clearInterval(timer);
  }, [active, marked, grade, classNum, fetchFromServer]);

  const request = async () => {
    if (!grade || !classNum) {
      toast.error('학생 정보를 요청할 학년과 반을 선택해주세요.');
      return;
    }
    try {
      const next = { ...requested, [`${grade}_${classNum}`]: true };
      setRequested(next);
      storeValue(storageKey, next);
      toast.success(`${grade}학년 ${classNum}반 학생 정보 요청을 성공적으로 보냈습니다.`);
      await fetchFromServer(grade, classNum);
    } catch {
      toast.error('요청 처리 중 오류가 발생했습니다.');
    }
  };

  return { marked, request };
}
