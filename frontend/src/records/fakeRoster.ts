// For tests: the roster, its write queue and the class registry as the back end keeps them, over
// the recording backend. Inserted students get a consent code the way the roster makes one.
import * as XLSX from 'xlsx';
import { backend } from '../testing/recordingBackend';
import type { RosterStudent } from '../ui/students';

export interface FakeRoster {
  students: RosterStudent[];
  queue: string[];
  classes: Array<{ id: string; grade: number; class_num: number; role: string; school_year: number; label: string }>;
  failOn?: string;
}

export function fakeRoster(initial: RosterStudent[] = [], queued = 0): FakeRoster {
  const state: FakeRoster = {
    students: initial.map((s) => ({ ...s })),
    queue: Array.from({ length: queued }, (_, i) => `queued-${i}`),
    classes: [],
  };
  let codes = 100000;
  const guard = (name: string) => {
    if (state.failOn === name) throw new Error(`${name} failed`);
  };
  backend({
    GetLocalStudents: (grade: unknown, classNum: unknown) => {
      const listed = state.students.filter((s) => s.grade === grade && s.class_num === classNum).sort((a, b) => a.number - b.number);
      return listed.length ? JSON.stringify(listed) : '[]';
    },
    InsertLocalStudent: (json: unknown) => {
      guard('InsertLocalStudent');
      const student = JSON.parse(json as string);
      if (state.students.some((s) => s.id === student.id)) return new Error('UNIQUE constraint failed: local_students.id');
      state.students.push({ ...student, parent_consent_code: String(++codes) });
      state.queue.push(`add ${student.name}`);
    },
    UpdateLocalStudent: (json: unknown) => {
      guard('UpdateLocalStudent');
      const student = JSON.parse(json as string);
      const at = state.students.findIndex((s) => s.id === student.id);
      if (at < 0) return new Error('student not found');
      state.students[at] = student;
    },
    DeleteLocalStudentBatch: (ids: unknown) => {
      state.students = state.students.filter((s) => !(ids as string[]).includes(s.id));
    },
    ClearLocalClass: (grade: unknown, classNum: unknown) => {
      state.students = state.students.filter((s) => !(s.grade === grade && s.class_num === classNum));
    },
    GetQueueLength: () => state.queue.length,
    ClearUserQueue: () => {
      state.queue = [];
    },
    GetDerezorClasses: () => JSON.stringify(state.classes),
    InsertDerezorClass: (json: unknown) => {
      const c = JSON.parse(json as string);
      state.classes.push({ id: `${c.school_year}_${c.grade}_${c.class_num}`, ...c, label: '' });
    },
  });
  return state;
}

export function student(id: string, number: number, name: string, fields: Partial<RosterStudent> = {}): RosterStudent {
  return { id, number, name, grade: 3, class_num: 2, gender: '', is_active: true, parent_consent_code: `c-${id}`, ...fields };
}

// A workbook with one sheet of the given rows (the first row holds the headers).
export function workbook(rows: unknown[][], sheetName = 'Sheet1'): ArrayBuffer {
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), sheetName);
  return XLSX.write(book, { type: 'array', bookType: 'xlsx' });
}
