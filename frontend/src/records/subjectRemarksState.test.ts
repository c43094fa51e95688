import { describe, expect, it } from 'vitest';
import type { RosterStudent } from './neisCopy';
import { initialRemarks, remarksReducer, type Place, type RemarksAction, type RemarksState } from './subjectRemarksState';
import type { RemarkRow } from './subjectLists';

const student = (id: string, number: number): RosterStudent => ({ id, number, name: `학생${number}`, grade: 3, class_num: 2 });
const two = [student('s1', 1), student('s2', 2)];
const three = [...two, student('s3', 3)];
const 국어: Place = { grade: 3, classNum: 2, subject: '국어' };
const 수학: Place = { ...국어, subject: '수학' };

const row = (text: string, status: RemarkRow['status'] = text ? 'done' : 'idle', kept = status === 'done' ? text : ''): RemarkRow => ({ text, status, kept });

// 국어 shown to two students, read, 학생1 with a stored remark, the teacher's sentence typed.
const shown: RemarksState = {
  place: 국어,
  students: two,
  rows: { s1: row('저장된 평어임.'), s2: row('') },
  sentences: ['고쳐 쓰는 문장'],
  loaded: true,
  sentencesRead: true,
};

const run = (state: RemarksState, ...actions: RemarksAction[]) => actions.reduce(remarksReducer, state);

describe('subject remarks state', () => {
  it.each<[string, RemarksState, RemarksAction[], Partial<RemarksState>]>([
    ['the first place starts with empty rows, unread', initialRemarks, [{ type: 'show', at: 국어, students: two }],
      { place: 국어, students: two, rows: { s1: row(''), s2: row('') }, sentences: [''], loaded: false }],
    ['another place starts over', shown, [{ type: 'show', at: 수학, students: two }],
      { place: 수학, students: two, rows: { s1: row(''), s2: row('') }, sentences: [''], loaded: false, sentencesRead: false }],
    ['a new roster of the same place keeps rows and sentences', shown, [{ type: 'show', at: 국어, students: three }],
      { rows: shown.rows, students: three, sentences: ['고쳐 쓰는 문장'], loaded: true }],
    ['the first read gives sentences and stored rows', run(initialRemarks, { type: 'show', at: 국어, students: two }),
      [{ type: 'loaded', at: 국어, students: two, sentences: ['문장'], stored: { s2: '둘째 평어임.', s9: '다른 반' } }],
      { rows: { s1: row(''), s2: row('둘째 평어임.') }, sentences: ['문장'], loaded: true, sentencesRead: true }],
    ['a read again keeps the sentences and every touched row', { ...shown, rows: { s1: row('저장된 평어임.'), s2: row('', 'generating') } },
      [{ type: 'loaded', at: 국어, students: three, sentences: ['저장된 문장'], stored: { s1: '저장된 평어임.', s3: '셋째 평어임.' } }],
      { rows: { s1: row('저장된 평어임.'), s2: row('', 'generating'), s3: row('셋째 평어임.') }, sentences: ['고쳐 쓰는 문장'], students: three }],
    ['a read of a place left is dropped', shown,
      [{ type: 'loaded', at: 수학, students: two, sentences: ['수학 문장'], stored: { s1: '수학 평어임.' } }], shown],
    ['a typed remark is done and kept', shown, [{ type: 'row', at: 국어, studentId: 's2', patch: { text: '직접 씀.', status: 'done', kept: '직접 씀.' } }],
      { rows: { ...shown.rows, s2: row('직접 씀.') } }],
    ['a failure keeps the remark it failed to replace', shown,
      [{ type: 'row', at: 국어, studentId: 's1', patch: { status: 'generating' } },
        { type: 'row', at: 국어, studentId: 's1', patch: { status: 'error', text: '[생성 오류: x]' }, answer: true }],
      { rows: { ...shown.rows, s1: row('[생성 오류: x]', 'error', '저장된 평어임.') } }],
    ['an answer lands while its row is being written', shown,
      [{ type: 'row', at: 국어, studentId: 's2', patch: { status: 'refining' } },
        { type: 'row', at: 국어, studentId: 's2', patch: { text: '새 평어.', status: 'done', kept: '새 평어.' }, answer: true }],
      { rows: { ...shown.rows, s2: row('새 평어.') } }],
    ['a late answer never replaces what the teacher typed', shown,
      [{ type: 'row', at: 국어, studentId: 's1', patch: { text: '교사가 고침.', status: 'done', kept: '교사가 고침.' } },
        { type: 'row', at: 국어, studentId: 's1', patch: { text: '늦은 평어.', status: 'done', kept: '늦은 평어.' }, answer: true }],
      { rows: { ...shown.rows, s1: row('교사가 고침.') } }],
    ['a row change for a place left is dropped', shown,
      [{ type: 'row', at: 수학, studentId: 's1', patch: { text: '수학 평어.', status: 'done' } }], shown],
    ['sentences change for their own place only', shown,
      [{ type: 'sentences', at: 수학, sentences: ['수학'] }, { type: 'sentences', at: 국어, sentences: ['가', ''] }],
      { sentences: ['가', ''] }],
    ['a reset empties the rows of the roster, not the sentences', { ...shown, students: three }, [{ type: 'reset', at: 국어 }],
      { rows: { s1: row(''), s2: row(''), s3: row('') }, sentences: ['고쳐 쓰는 문장'] }],
  ])('%s', (_name, before, actions, expected) => {
    expect(run(before, ...actions)).toEqual({ ...before, ...expected });
  });

  it('an action that changes nothing gives the same state, so nothing is saved', () => {
    expect(remarksReducer(shown, { type: 'row', at: 수학, studentId: 's1', patch: { text: 'x' } })).toBe(shown);
    expect(remarksReducer(shown, { type: 'row', at: 국어, studentId: 's1', patch: { text: 'x' }, answer: true })).toBe(shown);
    expect(remarksReducer(shown, { type: 'show', at: 국어, students: two })).toBe(shown);
  });
});
