// The roster workbook the school server imports: one sheet "students", a header row, one row per
// student.
import { utils, write } from 'xlsx';

export interface LocalStudent {
  grade?: number | string;
  class_num?: number | string;
  student_number?: number | string;
  number?: number | string;
  name?: string;
  gender?: string;
  parent_phone?: string;
  parent_phone2?: string;
}

export const kRosterHeader = ['학년', '반', '번호', '이름', '성별', '학부모전화번호1', '학부모전화번호2'];
export const kRosterFileName = 'students.xlsx';
export const kRosterFileType = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

function cell(value: unknown): string | number {
  return typeof value === 'number' || typeof value === 'string' ? value : '';
}

export function rosterRows(students: LocalStudent[]): Array<Array<string | number>> {
  return [
    kRosterHeader,
    ...students.map((s) => [
      cell(s.grade),
      cell(s.class_num),
      cell(s.student_number ?? s.number),
      cell(s.name),
      cell(s.gender),
      cell(s.parent_phone),
      cell(s.parent_phone2),
    ]),
  ];
}

export function rosterWorkbookFile(students: LocalStudent[]): File {
  const book = utils.book_new();
  utils.book_append_sheet(book, utils.aoa_to_sheet(rosterRows(students)), 'students');
  const bytes = write(book, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
  return new File([bytes], kRosterFileName, { type: kRosterFileType });
}
