import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as XLSX from 'xlsx';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, calls, resetBackend } from '../testing/recordingBackend';
import { fakeRoster, student, workbook } from './fakeRoster';
import {
  cellInt,
  deletionQuestion,
  groupRows,
  importWorkbook,
  kParseFailed,
  kQueueQuestion,
  planGroup,
  type ImportContext,
} from './studentImport';

const template = () => {
  const bytes = readFileSync(join(__dirname, 'assets', 'student_template.xlsx'));
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
};

const kHeader = ['학년', '반', '번호', '성명', '성별', '학부모 전화번호1', '학부모 전화번호2'];

function context(fields: Partial<ImportContext> = {}): ImportContext & { questions: string[] } {
  const questions: string[] = [];
  return {
    selectedGrade: 0,
    selectedClass: 0,
    userGrade: 0,
    userClass: 0,
    confirm: (q: string) => {
      questions.push(q);
      return true;
    },
    autofill: vi.fn(async () => {}),
    reload: vi.fn(),
    questions,
    ...fields,
  };
}

const run = (data: ArrayBuffer, ctx: ImportContext) => importWorkbook(async () => data, ctx);
const names = () => calls.map(([name]) => name);

beforeEach(() => {
  resetBackend();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('reading cells and rows', () => {
  it('reads numbers as the leading integer of the trimmed text', () => {
    const cases: Array<[unknown, number]> = [
      [3, 3], [3.7, 3], ['3.7', 3], [' 12번 ', 12], ['+4', 4], ['-2', -2], ['abc', 0], ['', 0], [undefined, 0], [null, 0],
    ];
    for (const [value, expected] of cases) expect([value, cellInt(value)]).toEqual([value, expected]);
  });

  it('takes the first header present, falls back to the selection then the own class, and skips what it cannot place', () => {
    const rows = [
      { 번호: 1, 이름: '가', 반번호: 5, grade: 2, 연락처1: ' 010-1 ' },
      { number: 2, name: '나', 학년: 1 },
      { 번호: 3, 성명: '', 이름: '다' },
      { 번호: 0, 성명: '라' },
      { 번: '4번', 성명: '  마  ', 성별: '여', 학부모전화번호2: '010-2' },
    ];
    const grouped = groupRows(rows, { selectedGrade: 0, selectedClass: 7, userGrade: 6, userClass: 9 });
    expect(grouped.total).toBe(5);
    // "성명" is present (empty) in the third row and wins over "이름"; the fourth has no number.
    expect(grouped.skipped).toBe(2);
    expect(grouped.messages).toEqual([]);
    expect(grouped.groups.map((g) => [g.grade, g.classNum, g.rows.map((r) => r.name)])).toEqual([
      [2, 5, ['가']],
      [1, 7, ['나']],
      [6, 7, ['마']],
    ]);
    expect(grouped.groups[0].rows[0].parent_phone).toBe('010-1');
    expect(grouped.groups[2].rows[0]).toMatchObject({ number: 4, gender: '여', parent_phone2: '010-2', grade: 6, class_num: 7 });

    const nowhere = groupRows([{ 번호: 1, 성명: '가' }], { selectedGrade: 0, selectedClass: 0, userGrade: 0, userClass: 0 });
    expect(nowhere.groups).toEqual([]);
    expect(nowhere.messages).toEqual(['가: 학년/반을 알 수 없어 건너뜀(엑셀에 학년·반 열을 넣거나 학급을 선택하세요)']);
  });
});

describe('planGroup', () => {
  it('updates listed seats keeping what the row leaves empty, adds new seats and deletes the seats no row carries', () => {
    const listed = [
      student('s1', 1, '옛이름', { gender: '남', parent_phone: '010-1111', parent_phone2: '010-2222' }),
      student('s2', 2, '그대로', { gender: '여', parent_phone: '010-3333' }),
      student('s3', 3, '빠진학생'),
    ];
    const rows = [
      { number: 1, name: '새이름', gender: '', parent_phone: '010-9999', parent_phone2: '', grade: 3, class_num: 2 },
      { number: 2, name: '그대로', gender: '여', parent_phone: '010-3333', parent_phone2: '', grade: 3, class_num: 2 },
      { number: 4, name: '전입생', gender: '남', parent_phone: '', parent_phone2: '', grade: 3, class_num: 2 },
      { number: 4, name: '동명번호', gender: '', parent_phone: '', parent_phone2: '', grade: 3, class_num: 2 },
    ];
    const plan = planGroup({ grade: 3, classNum: 2, rows }, listed);

    expect(plan.writes.map((w) => [w.kind, 'id' in w.student ? w.student.id : '', w.student.name])).toEqual([
      ['update', 's1', '새이름'],
      ['update', 's2', '그대로'],
      ['insert', '', '전입생'],
      ['insert', '', '동명번호'],
    ]);
    // The row's phone replaces, its empty gender and second phone keep the student's own.
    expect(plan.writes[0].student).toMatchObject({ gender: '남', parent_phone: '010-9999', parent_phone2: '010-2222', parent_consent_code: 'c-s1' });
    // An unchanged row gives the student back as listed.
    expect(plan.writes[1].student).toEqual(listed[1]);
    expect(plan.writes[2].student).toEqual({
      name: '전입생', grade: 3, class_num: 2, number: 4, gender: '남', parent_phone: '', parent_phone2: '', is_active: true,
    });
    expect(plan.deletions.map((s) => s.id)).toEqual(['s3']);
  });
});

describe('importWorkbook', () => {
  it('imports the unchanged template as two students of 3-2 and registers the class as homeroom', async () => {
    const roster = fakeRoster();
    const ctx = context({ selectedGrade: 3, selectedClass: 2 });
    const outcome = await run(template(), ctx);

    expect(outcome).toMatchObject({ kind: 'done', classes: 1, inserted: 2, updated: 0 });
    expect(outcome.kind === 'done' && outcome.result).toEqual({
      total: 3, registered: 2, skipped: 1, messages: ['로컬 DB에 즉시 저장되었습니다(1개 반).'],
    });
    expect(roster.students.map((s) => [s.grade, s.class_num, s.number, s.gender, s.parent_phone2])).toEqual([
      [3, 2, 1, '남', '010-8765-4321'],
      [3, 2, 2, '여', ''],
    ]);
    expect(roster.students.every((s) => /^local_\d+_\d+_[0-9a-f]{8}$/.test(s.id))).toBe(true);
    expect(roster.classes).toEqual([{ id: '0_3_2', grade: 3, class_num: 2, school_year: 0, role: 'homeroom', label: '' }]);
    expect(ctx.autofill).toHaveBeenCalledWith(3, 2);
    expect(ctx.reload).toHaveBeenCalledWith(3, 2);
    expect(ctx.questions).toEqual([]);
  });

  it('keeps ids and consent codes when the same workbook comes again', async () => {
    const roster = fakeRoster();
    await run(template(), context());
    const first = roster.students.map((s) => ({ ...s }));
    roster.queue = [];

    const again = await run(template(), context());
    expect(again).toMatchObject({ kind: 'done', inserted: 0, updated: 2 });
    expect(roster.students).toEqual(first);
    expect(argsOf('InsertDerezorClass')).toHaveLength(1);
  });

  it('asks about the deletions before the queue is dropped; declining changes nothing', async () => {
    const roster = fakeRoster([student('s1', 1, '하나'), student('s2', 2, '둘'), student('s9', 9, '떠난학생')], 2);
    const data = workbook([kHeader, [3, 2, 1, '하나'], [3, 2, 2, '둘']]);
    const before = JSON.stringify(roster);

    const declining = context({ confirm: (q) => (declining.questions.push(q), q === kQueueQuestion) });
    expect(await run(data, declining)).toEqual({ kind: 'declined' });
    expect(declining.questions).toEqual([kQueueQuestion, deletionQuestion(1)]);
    expect(deletionQuestion(1)).toBe('엑셀에 없는 학생 1명이 삭제되며, 이 학생들의 출결·상담·의견·평가 기록도 함께 삭제됩니다.\n\n계속 진행하시겠습니까?');
    expect(JSON.stringify(roster)).toBe(before);
    expect(names().filter((n) => n !== 'GetQueueLength' && n !== 'GetLocalStudents')).toEqual([]);

    const agreeing = context();
    const outcome = await run(data, agreeing);
    expect(outcome.kind === 'done' && outcome.result.messages).toEqual([
      '로컬 DB에 즉시 저장되었습니다(1개 반).',
      '엑셀에 없는 1명은 반별로 정리되었습니다.',
    ]);
    const order = names();
    expect(order.indexOf('ClearUserQueue')).toBeLessThan(order.indexOf('UpdateLocalStudent'));
    expect(argsOf('DeleteLocalStudentBatch')).toEqual([[['s9']]]);
    expect(roster.students.map((s) => s.id)).toEqual(['s1', 's2']);
    expect(roster.queue).toEqual([]);
  });

  it('gives every new student its own id while the page clock stands still', async () => {
    const roster = fakeRoster();
    vi.spyOn(performance, 'now').mockReturnValue(5000.1);
    vi.spyOn(Date, 'now').mockReturnValue(1_760_000_000_000);
    const outcome = await run(workbook([kHeader, [3, 2, 1, '가'], [3, 2, 1, '같은번호'], [3, 2, 2, '나']]), context());
    expect(outcome).toMatchObject({ kind: 'done', inserted: 3 });
    const ids = roster.students.map((s) => s.id);
    expect(new Set(ids).size).toBe(3);
    expect(ids.every((id) => id.startsWith('local_1760000000000_'))).toBe(true);
    expect(roster.students.map((s) => s.number)).toEqual([1, 1, 2]);
  });

  it('stops before reading anything when the queue question is declined', async () => {
    const roster = fakeRoster([], 1);
    const read = vi.fn(async () => workbook([kHeader]));
    expect(await importWorkbook(read, context({ confirm: () => false }))).toEqual({ kind: 'declined' });
    expect(read).not.toHaveBeenCalled();
    expect(roster.queue).toHaveLength(1);
  });

  it('imports two classes as subject classes and leaves other classes alone', async () => {
    const roster = fakeRoster([student('other', 1, '다른반', { grade: 1, class_num: 1 })]);
    roster.classes.push({ id: '0_4_1', grade: 4, class_num: 1, role: 'homeroom', school_year: 0, label: '' });
    const ctx = context();
    const outcome = await run(workbook([kHeader, [4, 1, 1, '가'], [5, 3, 1, '나'], [4, 1, 2, '다']], '아무이름'), ctx);

    expect(outcome).toMatchObject({ kind: 'done', classes: 2, inserted: 3 });
    expect(roster.classes.map((c) => [c.grade, c.class_num, c.role])).toEqual([
      [4, 1, 'homeroom'],
      [5, 3, 'subject'],
    ]);
    expect(roster.students.find((s) => s.id === 'other')).toBeTruthy();
    expect(ctx.autofill).not.toHaveBeenCalled();
    expect(ctx.reload).not.toHaveBeenCalled();
  });

  it('reports a failed roster call or an unreadable file as a parse failure and keeps earlier changes', async () => {
    const roster = fakeRoster([student('s1', 1, '하나')]);
    roster.failOn = 'InsertLocalStudent';
    const failed = await run(workbook([kHeader, [3, 2, 1, '하나둘'], [3, 2, 2, '새학생']]), context());
    expect(failed).toEqual({ kind: 'failed', result: { total: 0, registered: 0, skipped: 0, messages: [kParseFailed] } });
    expect(roster.students.map((s) => s.name)).toEqual(['하나둘']);
    expect(console.error).toHaveBeenCalledWith('Excel parse error:', expect.anything());

    const garbage = new TextEncoder().encode('\x00\x01not a workbook at all').buffer as ArrayBuffer;
    const unreadable = await run(garbage, context());
    expect(unreadable.kind === 'failed' || (unreadable.kind === 'done' && unreadable.result.total === 0)).toBe(true);
  });
});

it('the shipped template has the registration sheet with its headers, widths and note', () => {
  const book = XLSX.read(new Uint8Array(template()), { type: 'array', cellStyles: true });
  expect(book.SheetNames).toEqual(['학생등록양식']);
  const sheet = book.Sheets['학생등록양식'];
  const rows = XLSX.utils.sheet_to_json<unknown[]>(sheet, { header: 1, blankrows: true });
  expect(rows[0]).toEqual(kHeader);
  expect(rows[4]).toEqual(['※ 성별 입력: 남 또는 여']);
  expect(sheet['!cols']?.map((c) => c.wch)).toEqual([8, 8, 8, 10, 10, 18, 18]);
});
