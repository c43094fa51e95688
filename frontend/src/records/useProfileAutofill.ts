// Gives a teacher without a class in the profile the homeroom class they just filled.
import { useCallback } from 'react';
import { toast } from 'sonner';
import { callApp } from '../session/backend';
import { apiFetch } from '../session/api';
import { wholeNumber, type UserRecord } from '../ui/user';
import type { DerezorClass } from './ClassChips';

function classList(text: unknown): DerezorClass[] {
  if (typeof text !== 'string' || !text) return [];
  const list = JSON.parse(text);
  return Array.isArray(list) ? list : [];
}

export function useProfileAutofill(user: UserRecord, onUpdateUser: (fields: Partial<UserRecord>) => void) {
  return useCallback(
    async (grade: number, classNum: number) => {
      if (!grade || !classNum) return;
      if (wholeNumber(user.grade) && wholeNumber(user.classNum)) return;
      const entry = classList(await callApp('GetDerezorClasses')).find((c) => c.grade === grade && c.class_num === classNum);
      if (!entry || entry.role === 'subject') return;
      if (user.mode === 'personal') {
        const profile = (await callApp<Record<string, unknown> | null>('GetPersonalProfile')) ?? {};
        await callApp('SavePersonalProfile', { ...profile, grade, class_num: classNum });
      } else {
        const response = await apiFetch(`/api/core/users/${encodeURIComponent(String(user.id ?? ''))}`, {
          method: 'PUT',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ grade, class_num: classNum }),
        });
        if (!response.ok) return;
      }
      onUpdateUser({ grade, classNum });
      toast.success(`담임 학급으로 프로필이 ${grade}학년 ${classNum}반으로 설정되었습니다.`);
    },
    [user, onUpdateUser],
  );
}
