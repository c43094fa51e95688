// The rows and base sentences of the subject-learning page for the class and subject it shows:
// read when the place or its roster changes, saved a while after each change under the place the
// change was made for. A remark written for a place the page has left goes to that place's store.
import { useCallback, useEffect, useLayoutEffect } from 'react';
import {
  getSubjectResults,
  getSubjectTemplate,
  mergeSubjectResult,
  saveSubjectResults,
  saveSubjectTemplate,
} from './calls';
import type { RosterStudent } from './neisCopy';
import { initialRemarks, placeId, remarksReducer, showsPlace, type Place } from './subjectRemarksState';
import { nonBlank, storedResults, type RemarkRow, type RemarkRows } from './subjectLists';
import { useCurrentReducer } from '../ui/useCurrentReducer';
import { usePendingSaves } from './usePendingSave';

const kSaveDelayMs = 1500;

export function useSubjectRemarks(place: Place, roster: readonly RosterStudent[]) {
  const [state, dispatch, current] = useCurrentReducer(remarksReducer, initialRemarks);
  const sentenceSaves = usePendingSaves(kSaveDelayMs);
  const resultSaves = usePendingSaves(kSaveDelayMs);

  const id = placeId(place);
  const rosterIds = roster.map((s) => s.id).join('\n');

  // Before anything can act on the rows, they are those of the place shown.
  useLayoutEffect(() => {
    dispatch({ type: 'show', at: place, students: roster });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, rosterIds]);

  useEffect(() => {
    if (!place.grade || !place.classNum || !place.subject) return;
    const at = { ...place };
    const students = roster;
    let live = true;
    void (async () => {
      let sentences = [''];
      let stored: Record<string, unknown> = {};
      try {
        sentences = await getSubjectTemplate(at.grade, at.classNum, at.subject);
        stored = await getSubjectResults(at.grade, at.classNum, at.subject);
      } catch (err) {
        console.error('저장된 교과 문장을 불러오지 못했습니다', err);
        sentences = [''];
        stored = {};
      }
      if (live) dispatch({ type: 'loaded', at, students, sentences, stored });
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, rosterIds]);

  const changeSentences = (next: string[]) => {
    const at = current().place;
    if (!at) return;
    dispatch({ type: 'sentences', at, sentences: next });
    sentenceSaves.schedule(placeId(at), () => {
      if (!at.grade || !at.classNum || nonBlank(next).length === 0) return;
      return saveSubjectTemplate(at.grade, at.classNum, at.subject, next).catch((err) =>
        console.error('기본 문장을 저장하지 못했습니다', err),
      );
    });
  };

  const scheduleRowsSave = (at: Place, rows: RemarkRows, students: readonly RosterStudent[]) => {
    resultSaves.schedule(placeId(at), () => {
      if (!at.grade || !at.classNum) return;
      const results = storedResults(students, rows);
      if (Object.keys(results).length === 0) return;
      return saveSubjectResults(at.grade, at.classNum, at.subject, results).catch((err) =>
        console.error('생성 결과를 저장하지 못했습니다', err),
      );
    });
  };

  // The place's own pending save is written first: it holds the rows as they were when the page
  // left, without this remark, and written after it would drop it.
  const keepElsewhere = async (at: Place, studentId: string, text: string) => {
    try {
      await resultSaves.settle(placeId(at));
      await mergeSubjectResult(at.grade, at.classNum, at.subject, studentId, text);
    } catch (err) {
      console.error('생성 결과를 저장하지 못했습니다', err);
    }
  };

  const updateRow = useCallback((at: Place, studentId: string, patch: Partial<RemarkRow>, answer = false) => {
    const before = current();
    if (!showsPlace(before, at)) {
      if (patch.status === 'done' && patch.text) void keepElsewhere(at, studentId, patch.text);
      return;
    }
    const after = dispatch({ type: 'row', at, studentId, patch, answer });
    if (after !== before) scheduleRowsSave(at, after.rows, after.students);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const editRow = (studentId: string, text: string) => {
    const at = current().place;
    if (at) updateRow(at, studentId, { text, status: 'done', kept: text });
  };

  // Not saved: the stored remarks come back at the next read of the place.
  const resetRows = () => {
    const at = current().place;
    if (at) dispatch({ type: 'reset', at });
  };

  return {
    rows: state.rows,
    sentences: state.sentences,
    loaded: state.loaded,
    changeSentences,
    updateRow,
    editRow,
    resetRows,
    currentRows: () => current().rows,
    currentPlace: () => current().place ?? place,
  };
}
