// The rows of the NEIS copy panel: each student's life records, newest first, with the content
// exactly as stored, so the pasted text is what the teacher saved.
import { isLifeRecordType } from './counselingModes';
import { copyDay } from './noteDates';
import type { CounselingRecord as StoredNote } from '../bridge/operations.gen';

export type { StoredNote };

export interface RosterStudent {
  id: string;
  number?: number;
  name: string;
  grade?: number;
  class_num?: number;
}

export interface CopyRow {
  key: string;
  name: string;
  date: string;
  content: string;
}

export function copyRows(student: RosterStudent, notes: readonly StoredNote[] | null | undefined): CopyRow[] {
  return (notes ?? [])
    .filter((n) => isLifeRecordType(n.type))
    .map((n) => ({ key: n.id, name: student.name, date: copyDay(n.date, n.created_at), content: n.content }));
}

// The copy toast: the column word in brackets, then the copied text.
export function copiedToast(column: '날짜' | '내용', text: string): string {
  return `[${column}] 복사완료\n${text}`;
}

export function asNotes(value: unknown): StoredNote[] {
  return Array.isArray(value) ? (value as StoredNote[]) : [];
}
