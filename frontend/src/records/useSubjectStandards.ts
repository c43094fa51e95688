// The achievement standards of the subject-learning page, kept in the web view's storage per
// school, class and subject and written at every change.
import { useEffect, useState } from 'react';
import { nonBlank, standardsKey, storedTexts, storeTexts } from './subjectLists';
import type { Place } from './subjectRemarksState';

export function useSubjectStandards(school: string, { grade, classNum, subject }: Place) {
  const [standards, setStandards] = useState<string[]>(['']);

  useEffect(() => {
    const list = subject && grade && classNum ? storedTexts(standardsKey(school, grade, classNum, subject)) : [];
    setStandards(list.length > 0 ? list : ['']);
  }, [school, grade, classNum, subject]);

  const changeStandards = (next: string[]) => {
    const list = next.length > 0 ? next : [''];
    setStandards(list);
    if (subject && grade && classNum) {
      storeTexts(standardsKey(school, grade, classNum, subject), nonBlank(list).length > 0 ? list : []);
    }
  };

  return { standards, changeStandards };
}
