// The roster workbook import: the workbook's rows are grouped by class and each touched class
// becomes the workbook's list, through the roster's own operations so every change is queued for
// the school server like a hand-made edit.
import { kClassesChangedEvent } from './ClassChips';
import { placeholderId } from './localIds';
import { getLocalStudents, type RosterStudent } from '../ui/students';
import {
  clearUserQueue,
  deleteLocalStudentBatch,
  getDerezorClasses,
  getQueueLength,
  insertDerezorClass,
  insertLocalStudent,
  updateLocalStudent,
} from './calls';

const kHeaders = {
  number: ['번호', '번', 'number'],
  name: ['성명', '이름', 'name'],
  gender: ['성별', 'gender'],
  parent_phone: ['학부모 전화번호1', '학부모전화번호', '학부모전화번호1', '연락처1'],
  parent_phone2: ['학부모 전화번호2', '학부모전화번호2', '연락처2'],
  grade: ['학년', 'grade'],
  class_num: ['반', '반번호', 'class', 'class_num'],
} as const;

export const kQueueQuestion =
  '아직 서버에 반영되지 않은 (대기 중인) 오프라인 학생 변경사항이 있습니다.\n' +
  '엑셀 등록을 진행하면 대기 중인 변경사항이 모두 취소되고 엑셀 데이터로 완전히 덮어씌워집니다.\n\n' +
  '계속 진행하시겠습니까?';

export function deletionQuestion(count: number): string {
  return `엑셀에 없는 학생 ${count}명이 삭제되며, 이 학생들의 출결·상담·의견·평가 기록도 함께 삭제됩니다.\n\n계속 진행하시겠습니까?`;
}

export const kParseFailed = '로컬 파싱 중 오류가 발생했습니다.';

export interface ImportRow {
  number: number;
  name: string;
  gender: string;
  parent_phone: string;
  parent_phone2: string;
  grade: number;
  class_num: number;
}

export interface ImportGroup {
  grade: number;
  classNum: number;
  rows: ImportRow[];
}

export interface GroupedRows {
  groups: ImportGroup[];
  total: number;
  skipped: number;
  messages: string[];
}

export interface ImportResult {
  total: number;
  registered: number;
  skipped: number;
  messages: string[];
}

// Where a row without a grade or class goes: the page's selection, then the teacher's own class.
export interface ClassFallback {
  selectedGrade: number;
  selectedClass: number;
  userGrade: number;
  userClass: number;
}

// The decimal integer, with an optional sign, at the start of the cell's trimmed text; else 0.
export function cellInt(value: unknown): number {
  const match = /^[+-]?\d+/.exec(cellText(value));
  return match ? parseInt(match[0], 10) : 0;
}

export function cellText(value: unknown): string {
  if (value === undefined || value === null) return '';
  return String(value).trim();
}

function pick(row: Record<string, unknown>, headers: readonly string[]): unknown {
  for (const header of headers) if (header in row) return row[header];
  return undefined;
}

export function readRow(row: Record<string, unknown>): ImportRow {
  return {
    number: cellInt(pick(row, kHeaders.number)),
    name: cellText(pick(row, kHeaders.name)),
    gender: cellText(pick(row, kHeaders.gender)),
    parent_phone: cellText(pick(row, kHeaders.parent_phone)),
    parent_phone2: cellText(pick(row, kHeaders.parent_phone2)),
    grade: cellInt(pick(row, kHeaders.grade)),
    class_num: cellInt(pick(row, kHeaders.class_num)),
  };
}

// The first sheet's rows keyed by its header row; rows without any value are left out. The reader
// is loaded with the first import, not with the page.
export async function readWorkbook(data: ArrayBuffer): Promise<Record<string, unknown>[]> {
  const XLSX = await import('xlsx');
  const book = XLSX.read(new Uint8Array(data), { type: 'array' });
  const first = book.SheetNames[0];
  if (first === undefined) return [];
  return XLSX.utils.sheet_to_json<Record<string, unknown>>(book.Sheets[first], { blankrows: false });
}

export function groupRows(sheetRows: Record<string, unknown>[], fallback: ClassFallback): GroupedRows {
  const groups: ImportGroup[] = [];
  const messages: string[] = [];
  let skipped = 0;
  for (const sheetRow of sheetRows) {
    const row = readRow(sheetRow);
    if (!row.number || !row.name) {
      skipped++;
      continue;
    }
    const grade = row.grade || fallback.selectedGrade || fallback.userGrade;
    const classNum = row.class_num || fallback.selectedClass || fallback.userClass;
    if (!grade || !classNum) {
      skipped++;
      messages.push(`${row.name}: 학년/반을 알 수 없어 건너뜀(엑셀에 학년·반 열을 넣거나 학급을 선택하세요)`);
      continue;
    }
    let group = groups.find((g) => g.grade === grade && g.classNum === classNum);
    if (!group) {
      group = { grade, classNum, rows: [] };
      groups.push(group);
    }
    group.rows.push({ ...row, grade, class_num: classNum });
  }
  return { groups, total: sheetRows.length, skipped, messages };
}

export interface GroupPlan {
  grade: number;
  classNum: number;
  // In sheet order: the listed student with the row's values, or a new student (its id is given
  // when it is written).
  writes: Array<{ kind: 'update'; student: RosterStudent } | { kind: 'insert'; student: Omit<RosterStudent, 'id'> }>;
  deletions: RosterStudent[];
}

// What the workbook does to one listed class: rows whose number a listed student carries update
// that student (keeping what the row leaves empty), other rows add students, and listed students
// whose number no row carries go.
export function planGroup(group: ImportGroup, listed: RosterStudent[]): GroupPlan {
  const byNumber = new Map<number, RosterStudent>();
  for (const student of listed) byNumber.set(student.number, student);
  const writes: GroupPlan['writes'] = group.rows.map((row) => {
    const current = byNumber.get(row.number);
    if (current) {
      return {
        kind: 'update' as const,
        student: {
          ...current,
          name: row.name,
          gender: row.gender || current.gender,
          parent_phone: row.parent_phone || current.parent_phone,
          parent_phone2: row.parent_phone2 || current.parent_phone2,
        },
      };
    }
    return {
      kind: 'insert' as const,
      student: {
        name: row.name,
        grade: group.grade,
        class_num: group.classNum,
        number: row.number,
        gender: row.gender,
        parent_phone: row.parent_phone,
        parent_phone2: row.parent_phone2,
        is_active: true,
      },
    };
  });
  const numbers = new Set(group.rows.map((r) => r.number));
  const deletions = listed.filter((s) => !numbers.has(s.number));
  return { grade: group.grade, classNum: group.classNum, writes, deletions };
}

export interface ImportContext extends ClassFallback {
  confirm(question: string): boolean;
  // The profile autofill of the page, for a one-class import.
  autofill(grade: number, classNum: number): Promise<void>;
  reload(grade: number, classNum: number): Promise<void> | void;
}

export type ImportOutcome =
  | { kind: 'declined' }
  | { kind: 'done'; result: ImportResult; classes: number; inserted: number; updated: number }
  | { kind: 'failed'; result: ImportResult };

async function listClass(grade: number, classNum: number): Promise<RosterStudent[]> {
  try {
    return await getLocalStudents(grade, classNum);
  } catch {
    return [];
  }
}

async function registerClasses(plans: GroupPlan[]) {
  try {
    const known = await getDerezorClasses();
    const role = plans.length > 1 ? 'subject' : 'homeroom';
    for (const plan of plans) {
      if (known.some((c) => c.grade === plan.grade && c.class_num === plan.classNum)) continue;
      await insertDerezorClass(JSON.stringify({ grade: plan.grade, class_num: plan.classNum, school_year: 0, role }));
    }
    window.dispatchEvent(new Event(kClassesChangedEvent));
  } catch (err) {
    console.error('[import] class registry:', err);
  }
}

async function queuedRosterWrites(): Promise<number> {
  try {
    return Number(await getQueueLength()) || 0;
  } catch {
    return 0;
  }
}

// Runs the import of one workbook. Nothing is changed, the write queue included, before the
// teacher has agreed to every question.
export async function importWorkbook(data: () => Promise<ArrayBuffer>, ctx: ImportContext): Promise<ImportOutcome> {
  const dropQueue = (await queuedRosterWrites()) > 0;
  if (dropQueue && !ctx.confirm(kQueueQuestion)) return { kind: 'declined' };

  let inserted = 0;
  let updated = 0;
  try {
    const grouped = groupRows(await readWorkbook(await data()), ctx);
    const plans: GroupPlan[] = [];
    for (const group of grouped.groups) plans.push(planGroup(group, await listClass(group.grade, group.classNum)));
    const removed = plans.reduce((n, p) => n + p.deletions.length, 0);
    if (removed > 0 && !ctx.confirm(deletionQuestion(removed))) return { kind: 'declined' };

    if (dropQueue) await clearUserQueue().catch(() => {});
    for (const plan of plans) {
      for (const write of plan.writes) {
        if (write.kind === 'update') {
          await updateLocalStudent(JSON.stringify(write.student));
          updated++;
        } else {
          await insertLocalStudent(JSON.stringify({ id: placeholderId(), ...write.student }));
          inserted++;
        }
      }
      if (plan.deletions.length > 0) await deleteLocalStudentBatch(plan.deletions.map((s) => s.id));
    }

    if (plans.length > 0) await registerClasses(plans);
    if (plans.length === 1) await ctx.autofill(plans[0].grade, plans[0].classNum).catch(() => {});
    const grade = ctx.selectedGrade || ctx.userGrade;
    const classNum = ctx.selectedClass || ctx.userClass;
    if (grade && classNum) await ctx.reload(grade, classNum);

    const messages = [`로컬 DB에 즉시 저장되었습니다(${plans.length}개 반).`];
    if (removed > 0) messages.push(`엑셀에 없는 ${removed}명은 반별로 정리되었습니다.`);
    messages.push(...grouped.messages);
    return {
      kind: 'done',
      result: { total: grouped.total, registered: inserted + updated, skipped: grouped.skipped, messages },
      classes: plans.length,
      inserted,
      updated,
    };
  } catch (err) {
    console.error('Excel parse error:', err);
    return { kind: 'failed', result: { total: 0, registered: 0, skipped: 0, messages: [kParseFailed] } };
  }
}

export function importNotice(outcome: { classes: number; inserted: number; updated: number }): string {
  return `엑셀 업로드 완료 — ${outcome.classes}개 반, 신규 ${outcome.inserted} / 갱신 ${outcome.updated}명`;
}
