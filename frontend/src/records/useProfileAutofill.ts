// Gives a teacher without a class in the profile the homeroom class they just filled.
import { useCallback } from 'react';
import { toast } from 'sonner';
import { apiFetch } from '../session/api';
import { wholeNumber, type UserRecord } from '../ui/user';
import { getDerezorClasses, getPersonalProfile, savePersonalProfile } from './calls';

export function useProfileAutofill(user: UserRecord, onUpdateUser: (fields: Partial<UserRecord>) => void) {
  return useCallback(
    async (grade: number, classNum: number) => {
      if (!grade || !classNum) return;
      if (wholeNumber(user.grade) && wholeNumber(user.classNum)) return;
      const entry = (await getDerezorClasses()).find((c) => c.grade === grade && c.class_num === classNum);
      if (!entry || entry.role === 'subject') return;
      if (user.mode === 'personal') {
        const profile = (await getPersonalProfile()) ?? {};
        await savePersonalProfile({ ...profile, grade, class_num: classNum });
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
