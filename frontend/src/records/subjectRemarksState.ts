// What the subject-learning page holds for the class and subject it shows: the rows, the base
// sentences and whether they were read. Every action names the place it was made for; an action
// for a place the page has left changes nothing here.
import type { RosterStudent } from './neisCopy';
import { emptyRow, rowsFromStored, type RemarkRow, type RemarkRows } from './subjectLists';

export interface Place {
  grade: number;
  classNum: number;
  subject: string;
}

export const placeId = (p: Place) => `${p.grade}|${p.classNum}|${p.subject}`;

export interface RemarksState {
  // null until the page shows a place.
  place: Place | null;
  students: readonly RosterStudent[];
  rows: RemarkRows;
  sentences: string[];
  // The stored data of the place has been read ("저장된 문장 불러옴").
  loaded: boolean;
  // The sentences were read once for the place; a later read (a new roster) leaves them, the
  // teacher may be typing.
  sentencesRead: boolean;
}

export type RemarksAction =
  // The page shows a place with a roster: another place starts empty, the same one keeps its rows.
  | { type: 'show'; at: Place; students: readonly RosterStudent[] }
  // The stored data of the place arrived: rows the teacher or a generation has touched meanwhile
  // (a read again for a new roster, say) stay as they are.
  | { type: 'loaded'; at: Place; students: readonly RosterStudent[]; sentences: string[]; stored: Record<string, unknown> }
  | { type: 'sentences'; at: Place; sentences: string[] }
  // `answer` marks a generated remark: it lands only while its row is still being written.
  | { type: 'row'; at: Place; studentId: string; patch: Partial<RemarkRow>; answer?: boolean }
  | { type: 'reset'; at: Place };

export const initialRemarks: RemarksState = {
  place: null,
  students: [],
  rows: {},
  sentences: [''],
  loaded: false,
  sentencesRead: false,
};

export function emptyRows(students: readonly RosterStudent[]): RemarkRows {
  return Object.fromEntries(students.map((s) => [s.id, { ...emptyRow }]));
}

export const showsPlace = (state: RemarksState, at: Place) => state.place !== null && placeId(state.place) === placeId(at);

const touched = (row: RemarkRow | undefined): row is RemarkRow => row !== undefined && (row.text !== '' || row.status !== 'idle');

export function remarksReducer(state: RemarksState, action: RemarksAction): RemarksState {
  if (action.type === 'show') {
    if (showsPlace(state, action.at)) return state.students === action.students ? state : { ...state, students: action.students };
    return { ...initialRemarks, place: action.at, students: action.students, rows: emptyRows(action.students) };
  }
  if (!showsPlace(state, action.at)) return state;
  switch (action.type) {
    case 'loaded': {
      const rows = rowsFromStored(action.students, action.stored);
      for (const s of action.students) {
        const had = state.rows[s.id];
        if (touched(had)) rows[s.id] = had;
      }
      return {
        ...state,
        students: action.students,
        rows,
        sentences: state.sentencesRead ? state.sentences : action.sentences,
        loaded: true,
        sentencesRead: true,
      };
    }
    case 'sentences':
      return { ...state, sentences: action.sentences };
    case 'row': {
      const before = state.rows[action.studentId] ?? emptyRow;
      if (action.answer && before.status !== 'generating' && before.status !== 'refining') return state;
      return { ...state, rows: { ...state.rows, [action.studentId]: { ...before, ...action.patch } } };
    }
    case 'reset':
      return { ...state, rows: emptyRows(state.students) };
  }
}
