import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { argsOf, backend, calls, resetBackend } from '../testing/recordingBackend';
import { toast } from '../testing/toastRecorder';
import type { AttendanceRecord } from './attendanceEvents';

vi.mock('sonner', async () => (await import('../testing/toastRecorder')).sonnerModule);
const server = vi.hoisted(() => ({ apiFetch: vi.fn() }));
vi.mock('../session/api', () => ({ apiFetch: server.apiFetch }));

import { AttendancePage } from './AttendancePage';

const user = { grade: 3, classNum: 2, mode: 'school' as const };
const students = [
  { id: 's2', number: 2, name: '이둘', grade: 3, class_num: 2 },
  { id: 's1', number: 1, name: '김하나', grade: 3, class_num: 2 },
];

// An attendance book kept the way the back end keeps it, so the page's reloads show its changes.
function fakeBook(initial: Array<Partial<AttendanceRecord> & { student_id: string; date: string }> = []) {
  let serial = 0;
  const make = (r: Partial<AttendanceRecord> & { student_id: string; date: string }): AttendanceRecord => ({
    id: `rec-${++serial}`,
    absence_type: '질병결석',
    remark: '',
    counted_days: 1,
    has_app: false,
    has_report: false,
    has_abs_report: false,
    created_at: '2026-05-20T00:00:00Z',
    ...r,
  });
  let rows = initial.map(make);
  const failures = new Map<string, { after: number; text: string }>();
  const fails = (op: string) => {
    const f = failures.get(op);
    if (!f) return null;
    if (f.after > 0) {
      f.after -= 1;
      return null;
    }
    return new Error(f.text);
  };
  const each = (ids: string[], change: (r: AttendanceRecord) => void) => rows.filter((r) => ids.includes(r.id)).forEach(change);
  backend({
    GetLocalStudents: JSON.stringify(students),
    GetSchoolYearRecords: (year: unknown) => {
      const kept = rows.filter((r) => r.date >= `${year}-03-01` && r.date <= `${Number(year) + 1}-02-29`);
      return kept.length ? kept.map((r) => ({ ...r })) : null;
    },
    SaveAttendanceRecord: (student: any, date: any, kind: any, remark: any) =>
      fails('SaveAttendanceRecord') ??
      void rows.push(make({ student_id: student, date, absence_type: kind, remark: !remark && kind === '교외체험학습' ? kind : remark })),
    ReplaceAttendanceEvent: (ids: any, student: any, dates: any, kind: any, remark: any, total: any, app: any, report: any, abs: any) => {
      rows = rows.filter((r) => !ids.includes(r.id));
      for (const date of dates) {
        rows.push(make({ student_id: student, date, absence_type: kind, remark, counted_days: total / dates.length, has_app: app, has_report: report, has_abs_report: abs }));
      }
    },
    SaveAttendanceDays: (ids: any, total: any) => fails('SaveAttendanceDays') ?? each(ids, (r) => (r.counted_days = total / ids.length)),
    SaveAttendanceType: (ids: any, kind: any) => fails('SaveAttendanceType') ?? each(ids, (r) => (r.absence_type = kind)),
    SaveAttendanceRemarks: (ids: any, remark: any) => each(ids, (r) => (r.remark = remark)),
    SaveAttendanceDocs: (ids: any, doc: any, on: any) =>
      fails('SaveAttendanceDocs') ??
      each(ids, (r) => {
        if (doc === 'app') r.has_app = on;
        if (doc === 'report') r.has_report = on;
        if (doc === 'abs_report') r.has_abs_report = on;
      }),
    DeleteAttendanceRecord: (id: any) => fails('DeleteAttendanceRecord') ?? void (rows = rows.filter((r) => r.id !== id)),
    SyncLocalStudentsConfig: undefined,
  });
  return {
    rows: () => rows,
    ids: () => rows.map((r) => r.id),
    // The call of `op` after `after` successful ones fails with `text`, and so do later ones.
    failOn: (op: string, text: string, after = 0) => failures.set(op, { after, text }),
    succeed: (op: string) => failures.delete(op),
  };
}

const runOf = (dates: string[], extra: Partial<AttendanceRecord> = {}) => dates.map((date) => ({ student_id: 's1', date, ...extra }));
const kRun = runOf(['2026-05-21', '2026-05-22', '2026-05-26']);

async function openPage() {
  render(<AttendancePage user={user} />);
  await waitFor(() => expect(screen.queryByText(/로딩 중/)).toBeNull());
}

const dialog = () => screen.getByRole('dialog');
const dayField = () => screen.getByLabelText('결석 일수') as HTMLInputElement;
const setField = (el: HTMLElement, value: string) => fireEvent.change(el, { target: { value } });

beforeEach(() => {
  resetBackend();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 4, 20, 9, 0)); // Wednesday 2026-05-20, local time
  server.apiFetch.mockReset();
  server.apiFetch.mockResolvedValue(new Response('{}', { status: 404 }));
  vi.spyOn(window, 'confirm').mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  toast.success.mockReset();
  toast.error.mockReset();
  toast.warning.mockReset();
});

describe('registering absences', () => {
  it('stores Thursday to Tuesday as its three school days and shows them as one event of 3', async () => {
    const book = fakeBook();
    await openPage();
    screen.getByText('해당 월에 등록된 출결/결석 내역이 없습니다.');

    fireEvent.click(screen.getByRole('button', { name: '출결 등록' }));
    const d = within(dialog());
    d.getByText('📅 출결 등록');
    expect(d.getByRole('button', { name: '1번 김하나' }).getAttribute('aria-pressed')).toBe('true');
    expect((d.getByLabelText('시작일') as HTMLInputElement).value).toBe('2026-05-20');

    setField(d.getByLabelText('시작일'), '2026-05-21');
    expect((d.getByLabelText('종료일') as HTMLInputElement).value).toBe('2026-05-21');
    setField(d.getByLabelText('종료일'), '2026-05-26');
    // Days to count in the accent colour, none in the danger colour (the stylesheet's tokens).
    expect(d.getByText('총 결석 예상 일수: 3일 (주말/공휴일 제외)').classList.contains('is-none')).toBe(false);
    setField(d.getByPlaceholderText('예: 독감, 병원 진료, 개별 체험 등'), '독감');
    fireEvent.click(d.getByRole('button', { name: '출결 등록' }));

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(argsOf('SaveAttendanceRecord')).toEqual([
      ['s1', '2026-05-21', '질병결석', '독감'],
      ['s1', '2026-05-22', '질병결석', '독감'],
      ['s1', '2026-05-26', '질병결석', '독감'],
    ]);
    expect(toast.success).toHaveBeenCalledWith('3일 치 출결이 정상 등록되었습니다.');
    const card = within(await screen.findByRole('region', { name: '1번 김하나' }));
    expect(card.getByTitle('날짜 변경').textContent).toBe('2026-05-21 ~ 2026-05-26');
    expect(dayField().value).toBe('3');
    expect(book.rows()).toHaveLength(3);
  });

  it('stores nothing for a weekend, warns and closes', async () => {
    fakeBook();
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: '출결 등록' }));
    setField(within(dialog()).getByLabelText('시작일'), '2026-05-23');
    setField(within(dialog()).getByLabelText('종료일'), '2026-05-24');
    expect(within(dialog()).getByText('총 결석 예상 일수: 0일 (주말/공휴일 제외)').classList.contains('is-none')).toBe(true);
    fireEvent.click(within(dialog()).getByRole('button', { name: '출결 등록' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(toast.warning).toHaveBeenCalledWith('선택한 기간이 모두 주말(휴일)이어서 등록되지 않았습니다.');
    expect(argsOf('SaveAttendanceRecord')).toEqual([]);
  });

  it.each([
    ['no student', [], '2026-05-21', '2026-05-22', '학생을 선택해주세요.'],
    ['an end before the start', students, '2026-05-22', '2026-05-21', '종료일이 시작일보다 빠를 수 없습니다.'],
  ])('refuses %s and keeps the dialog open', async (_label, roster, start, end, message) => {
    fakeBook();
    backend({ GetLocalStudents: JSON.stringify(roster) });
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: '출결 등록' }));
    setField(within(dialog()).getByLabelText('시작일'), start);
    setField(within(dialog()).getByLabelText('종료일'), end);
    fireEvent.click(within(dialog()).getByRole('button', { name: '출결 등록' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(message));
    screen.getByRole('dialog');
    expect(argsOf('SaveAttendanceRecord')).toEqual([]);
  });

  it('keeps the days stored before a failure and the dialog open', async () => {
    const book = fakeBook();
    book.failOn('SaveAttendanceRecord', 'database is locked', 1);
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: '출결 등록' }));
    setField(within(dialog()).getByLabelText('시작일'), '2026-05-21');
    setField(within(dialog()).getByLabelText('종료일'), '2026-05-22');
    fireEvent.click(within(dialog()).getByRole('button', { name: '출결 등록' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('출결 등록에 실패했습니다: database is locked'));
    within(dialog()).getByRole('button', { name: '출결 등록' }); // no longer "저장 중..."
    expect(book.rows().map((r) => r.date)).toEqual(['2026-05-21']);
  });

  it('closes without saving by the cancel button, the cross, the backdrop and Escape', async () => {
    fakeBook();
    await openPage();
    const closers: Array<() => void> = [
      () => fireEvent.click(within(dialog()).getByRole('button', { name: '취소' })),
      () => fireEvent.click(within(dialog()).getByRole('button', { name: '닫기' })),
      () => fireEvent.click(dialog().parentElement!),
      () => fireEvent.keyDown(dialog(), { key: 'Escape' }),
    ];
    for (const close of closers) {
      fireEvent.click(screen.getByRole('button', { name: '출결 등록' }));
      fireEvent.click(within(dialog()).getByLabelText('시작일')); // a click inside leaves it open
      screen.getByRole('dialog');
      close();
      expect(screen.queryByRole('dialog')).toBeNull();
    }
    expect(argsOf('SaveAttendanceRecord')).toEqual([]);
  });

  it('keeps the keyboard inside the dialog and gives the focus back when it closes', async () => {
    fakeBook();
    await openPage();
    const opener = screen.getByRole('button', { name: '출결 등록' });
    opener.focus();
    fireEvent.click(opener);
    const close = within(dialog()).getByRole('button', { name: '닫기' });
    const save = within(dialog()).getByRole('button', { name: '출결 등록' });
    expect(document.activeElement).toBe(dialog());
    save.focus();
    fireEvent.keyDown(save, { key: 'Tab' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(close, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(save);
    fireEvent.keyDown(save, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('shows the field-trip guidance with the chosen student\u2019s count', async () => {
    fakeBook([...runOf(['2026-04-06', '2026-04-07'], { absence_type: '교외체험학습' }), { student_id: 's2', date: '2026-04-06', absence_type: '교외체험학습' }]);
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: '출결 등록' }));
    setField(within(dialog()).getByRole('combobox'), '교외체험학습');
    within(dialog()).getByText('해당 학생 현재 누적: 2일');
    fireEvent.click(within(dialog()).getByRole('button', { name: '2번 이둘' }));
    within(dialog()).getByText('해당 학생 현재 누적: 1일');
  });
});

describe('changing an event in place', () => {
  it('saves a new day total once and shows it again after the reload', async () => {
    const book = fakeBook(kRun);
    await openPage();
    expect(dayField().value).toBe('3');

    setField(dayField(), '2.5');
    fireEvent.keyDown(dayField(), { key: 'Enter' });
    fireEvent.blur(dayField());
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('결석 일수가 수정되었습니다.'));
    expect(argsOf('SaveAttendanceDays')).toEqual([[book.ids(), 2.5]]);
    await waitFor(() => expect(book.rows()[0].counted_days).toBeCloseTo(2.5 / 3));
    await waitFor(() => expect(argsOf('GetSchoolYearRecords')).toHaveLength(2));
    expect(dayField().value).toBe('2.5');

    // Leaving the field unchanged, or with a value that is no day count, saves nothing.
    for (const typed of ['2.5', '-1', '']) {
      setField(dayField(), typed);
      fireEvent.blur(dayField());
      expect(dayField().value).toBe('2.5');
    }
    await act(async () => {});
    expect(argsOf('SaveAttendanceDays')).toHaveLength(1);
  });

  it('changes the kind, and shows the old kind again when that fails', async () => {
    const book = fakeBook(runOf(['2026-05-21'], { absence_type: '교외체험학습' }));
    await openPage();
    const card = () => within(screen.getByRole('region', { name: '1번 김하나' }));
    expect((card().getByLabelText('비고') as HTMLInputElement).value).toBe('교외체험학습');
    card().getByText('누적: 1일');

    book.failOn('SaveAttendanceType', 'busy');
    setField(card().getByLabelText('결석 유형'), '질병결석');
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('유형 수정 실패'));
    expect((card().getByLabelText('결석 유형') as HTMLSelectElement).value).toBe('교외체험학습');

    book.succeed('SaveAttendanceType');
    setField(card().getByLabelText('결석 유형'), '질병결석');
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('결석 유형이 수정되었습니다.'));
    // The stored remark stayed empty, so the run of another kind shows none.
    await waitFor(() => expect((card().getByLabelText('비고') as HTMLInputElement).value).toBe(''));
    expect(card().queryByText(/누적/)).toBeNull();
    card().getByLabelText(/결석신고서/);
  });

  it('saves a changed remark on Enter and nothing for an unchanged one', async () => {
    const book = fakeBook(kRun);
    await openPage();
    const remark = screen.getByPlaceholderText('비고 입력 (엔터 저장)');
    fireEvent.blur(remark);
    setField(remark, '병원 진료');
    fireEvent.blur(remark);
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('비고가 저장되었습니다.'));
    expect(argsOf('SaveAttendanceRemarks')).toEqual([[book.ids(), '병원 진료']]);
  });

  it('ticks a document for the whole run', async () => {
    const book = fakeBook(runOf(['2026-05-21', '2026-05-22'], { absence_type: '교외체험학습' }));
    await openPage();
    fireEvent.click(screen.getByLabelText(/결과보고서 제출/));
    await waitFor(() => expect((screen.getByLabelText(/결과보고서 제출/) as HTMLInputElement).checked).toBe(true));
    expect(argsOf('SaveAttendanceDocs')).toEqual([[book.ids(), 'report', true]]);
    expect((screen.getByLabelText(/신청서 제출/) as HTMLInputElement).checked).toBe(false);

    // A tick that cannot be stored goes back, without a message.
    book.failOn('SaveAttendanceDocs', 'busy');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fireEvent.click(screen.getByLabelText(/신청서 제출/));
    await waitFor(() => expect(argsOf('SaveAttendanceDocs')).toHaveLength(2));
    await waitFor(() => expect((screen.getByLabelText(/신청서 제출/) as HTMLInputElement).checked).toBe(false));
    expect(toast.error).not.toHaveBeenCalled();
    expect(book.rows().every((r) => !r.has_app)).toBe(true);
  });

  it('deletes the run after the confirmation and stops at the first failure', async () => {
    const book = fakeBook(kRun);
    await openPage();
    vi.mocked(window.confirm).mockReturnValueOnce(false);
    fireEvent.click(screen.getByRole('button', { name: '삭제' }));
    expect(window.confirm).toHaveBeenCalledWith('해당 기록을 일괄 삭제(정상출석 처리)하시겠습니까?');
    expect(argsOf('DeleteAttendanceRecord')).toEqual([]);

    const [first, second] = book.ids();
    book.failOn('DeleteAttendanceRecord', 'busy', 1);
    fireEvent.click(screen.getByRole('button', { name: '삭제' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('삭제 실패'));
    expect(argsOf('DeleteAttendanceRecord')).toEqual([[first], [second]]);
    expect(book.rows()).toHaveLength(2);

    book.succeed('DeleteAttendanceRecord');
    fireEvent.click(screen.getByRole('button', { name: '삭제' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('기록이 삭제되었습니다.'));
    await screen.findByText('해당 월에 등록된 출결/결석 내역이 없습니다.');
  });

  it('changes the dates of a run with its student fixed and its ticks kept', async () => {
    const book = fakeBook([
      ...runOf(['2026-05-21', '2026-05-22', '2026-05-26'], { absence_type: '교외체험학습', has_report: true }),
      { student_id: 's2', date: '2026-05-04' },
    ]);
    await openPage();
    const oldIds = book.rows().filter((r) => r.student_id === 's1').map((r) => r.id);
    const card = within(screen.getByRole('region', { name: '1번 김하나' }));
    fireEvent.click(card.getByTitle('날짜 변경'));

    const d = within(dialog());
    d.getByText('📅 출결 기록 수정');
    const other = d.getByRole('button', { name: '2번 이둘' }) as HTMLButtonElement;
    expect(other.disabled).toBe(true);
    expect(other.style.opacity).toBe('0.5');
    expect((d.getByLabelText('종료일') as HTMLInputElement).value).toBe('2026-05-26');
    setField(d.getByLabelText('종료일'), '2026-05-22');
    fireEvent.click(d.getByRole('button', { name: '수정 완료' }));

    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('출결 기록이 수정되었습니다.'));
    expect(argsOf('ReplaceAttendanceEvent')).toEqual([
      [oldIds, 's1', ['2026-05-21', '2026-05-22'], '교외체험학습', '교외체험학습', 2, false, true, false],
    ]);
    const after = within(await screen.findByRole('region', { name: '1번 김하나' }));
    await waitFor(() => expect(after.getByTitle('날짜 변경').textContent).toBe('2026-05-21 ~ 2026-05-22'));
    expect((after.getByLabelText(/결과보고서 제출/) as HTMLInputElement).checked).toBe(true);
    expect((after.getByLabelText('결석 일수') as HTMLInputElement).value).toBe('2');
  });
});

describe('months and the roster', () => {
  it('reads the school year of the chosen month', async () => {
    vi.setSystemTime(new Date(2026, 1, 10, 9, 0)); // February of the school year 2025
    fakeBook([
      { student_id: 's1', date: '2026-01-05', remark: '1월 기록' },
      { student_id: 's1', date: '2025-01-06', remark: '지난 학년도' },
    ]);
    await openPage();
    expect(argsOf('GetSchoolYearRecords')).toEqual([[2025]]);
    expect(screen.getByRole('button', { name: '2월' }).getAttribute('aria-pressed')).toBe('true');
    screen.getByRole('button', { name: '3월' });

    fireEvent.click(screen.getByRole('button', { name: '1월' }));
    expect((await screen.findByPlaceholderText('비고 입력 (엔터 저장)') as HTMLInputElement).value).toBe('1월 기록');
    expect(argsOf('GetSchoolYearRecords').at(-1)).toEqual([2025]);

    // A registration in another month than the current one starts on its first day.
    fireEvent.click(screen.getByRole('button', { name: '출결 등록' }));
    expect((within(dialog()).getByLabelText('시작일') as HTMLInputElement).value).toBe('2026-01-01');
  });

  it('shows the school server\u2019s class list once the roster sync stored it', async () => {
    fakeBook(runOf(['2026-05-21']).concat([{ student_id: 'srv-9', date: '2026-05-21' }]));
    const synced = [{ id: 'srv-9', number: 9, name: '서버학생', grade: 3, class_num: 2 }];
    let stored = JSON.stringify(students);
    backend({
      GetLocalStudents: () => stored,
      SyncLocalStudentsConfig: (_g: unknown, _c: unknown, text: unknown) => {
        stored = text as string;
      },
    });
    server.apiFetch.mockResolvedValue(
      new Response(
        JSON.stringify({
          users: [
            { id: 'srv-10', number: 10, name: '다른반', grade: 3, class_num: 3 },
            ...synced,
            { id: 'srv-1', number: 1, name: '첫째', grade: 3, class_num: 2 },
          ],
        }),
        { status: 200 },
      ),
    );
    await openPage();
    await screen.findByRole('region', { name: '9번 서버학생' });
    expect(server.apiFetch).toHaveBeenCalledWith('/api/core/users?role=student&page_size=200&grade=3&class_num=2');
    const [[grade, classNum, text]] = argsOf('SyncLocalStudentsConfig');
    expect([grade, classNum]).toEqual([3, 2]);
    expect(JSON.parse(text as string).map((s: { id: string }) => s.id)).toEqual(['srv-1', 'srv-9']);
    expect(screen.queryByRole('region', { name: '1번 김하나' })).toBeNull();
  });

  it('stays with the local roster offline and when the server refuses', async () => {
    fakeBook(runOf(['2026-05-21']));
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    await openPage();
    await screen.findByRole('region', { name: '1번 김하나' });
    expect(server.apiFetch).not.toHaveBeenCalled();
    cleanup();

    online.mockReturnValue(true);
    server.apiFetch.mockResolvedValue(new Response('{}', { status: 500 }));
    await openPage();
    await screen.findByRole('region', { name: '1번 김하나' });
    await waitFor(() => expect(server.apiFetch).toHaveBeenCalled());
    expect(calls.some(([name]) => name === 'SyncLocalStudentsConfig')).toBe(false);
  });
});
