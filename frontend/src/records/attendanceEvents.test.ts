import { describe, expect, it } from 'vitest';
import {
  displayRemark,
  documentTicks,
  formatDays,
  kindStyle,
  monthView,
  recordList,
  type AttendanceRecord,
  type RosterStudent,
} from './attendanceEvents';

let serial = 0;
function rec(student: string, date: string, kind = '질병결석', remark = '', extra: Partial<AttendanceRecord> = {}): AttendanceRecord {
  serial += 1;
  return {
    id: `r${serial}`,
    student_id: student,
    date,
    absence_type: kind,
    remark,
    counted_days: 1,
    has_app: false,
    has_report: false,
    has_abs_report: false,
    created_at: '2026-05-21T00:00:00Z',
    ...extra,
  };
}

const roster: RosterStudent[] = [
  { id: 's2', number: 2, name: '이둘' },
  { id: 's1', number: 1, name: '김하나' },
  { id: 's3', number: 3, name: '박셋' },
];

// "number:start~end kind/remark total" per shown event, students by number.
function shown(records: AttendanceRecord[], ym: string): string[] {
  return monthView(records, roster, ym).flatMap(({ student, events }) =>
    events.map((e) => `${student.number}:${e.start}~${e.end} ${e.kind}/${e.remark} ${formatDays(e.totalDays)}`),
  );
}

describe('grouping into events', () => {
  it.each<[string, AttendanceRecord[], string, string[]]>([
    [
      'a run over a holiday Monday is one event',
      [rec('s1', '2026-05-26'), rec('s1', '2026-05-21'), rec('s1', '2026-05-22')],
      '2026-05',
      ['1:2026-05-21~2026-05-26 질병결석/ 3'],
    ],
    [
      'the same day twice with the same kind and remark is one event of 2',
      [rec('s1', '2026-05-21', '질병결석', '독감'), rec('s1', '2026-05-21', '질병결석', '독감')],
      '2026-05',
      ['1:2026-05-21~2026-05-21 질병결석/독감 2'],
    ],
    [
      'different kinds on one day are two events',
      [rec('s1', '2026-05-21', '질병결석'), rec('s1', '2026-05-21', '기타결석')],
      '2026-05',
      ['1:2026-05-21~2026-05-21 질병결석/ 1', '1:2026-05-21~2026-05-21 기타결석/ 1'],
    ],
    [
      'a different remark starts a new event',
      [rec('s1', '2026-05-21', '질병결석', '독감'), rec('s1', '2026-05-22', '질병결석', '병원')],
      '2026-05',
      ['1:2026-05-21~2026-05-21 질병결석/독감 1', '1:2026-05-22~2026-05-22 질병결석/병원 1'],
    ],
    [
      'a field trip with no remark joins one whose remark is the kind',
      [rec('s1', '2026-05-21', '교외체험학습', ''), rec('s1', '2026-05-22', '교외체험학습', '교외체험학습')],
      '2026-05',
      ['1:2026-05-21~2026-05-22 교외체험학습/교외체험학습 2'],
    ],
    [
      'a school day between splits the run',
      [rec('s1', '2026-05-20'), rec('s1', '2026-05-22')],
      '2026-05',
      ['1:2026-05-20~2026-05-20 질병결석/ 1', '1:2026-05-22~2026-05-22 질병결석/ 1'],
    ],
    [
      'a run from 03-30 to 04-02 shows whole under March',
      [rec('s1', '2026-03-30'), rec('s1', '2026-03-31'), rec('s1', '2026-04-01'), rec('s1', '2026-04-02')],
      '2026-03',
      ['1:2026-03-30~2026-04-02 질병결석/ 4'],
    ],
    [
      'and whole under April',
      [rec('s1', '2026-03-30'), rec('s1', '2026-03-31'), rec('s1', '2026-04-01'), rec('s1', '2026-04-02')],
      '2026-04',
      ['1:2026-03-30~2026-04-02 질병결석/ 4'],
    ],
    [
      'students by number; other months, students without events and strangers left out',
      [rec('s2', '2026-05-04'), rec('s1', '2026-05-06'), rec('s3', '2026-06-01'), rec('stranger', '2026-05-06')],
      '2026-05',
      ['1:2026-05-06~2026-05-06 질병결석/ 1', '2:2026-05-04~2026-05-04 질병결석/ 1'],
    ],
    [
      'January of the school year 2025 holds January 2026',
      [rec('s1', '2026-01-05'), rec('s1', '2025-01-06')],
      '2026-01',
      ['1:2026-01-05~2026-01-05 질병결석/ 1'],
    ],
  ])('%s', (_label, records, ym, expected) => {
    expect(shown(records, ym)).toEqual(expected);
  });

  it('keeps the order of records of one date and marks the documents of any record', () => {
    const first = rec('s1', '2026-05-21', '교외체험학습', '', { has_app: true, counted_days: 0.5 });
    const second = rec('s1', '2026-05-21', '교외체험학습', '', { has_report: true, counted_days: 0.5 });
    const later = rec('s1', '2026-05-22', '교외체험학습', '');
    const [card] = monthView([later, first, second], roster, '2026-05');
    expect(card.events).toHaveLength(1);
    const [event] = card.events;
    expect(event.ids).toEqual([first.id, second.id, later.id]);
    expect([event.hasApp, event.hasReport, event.hasAbsReport]).toEqual([true, true, false]);
    expect(event.totalDays).toBe(2);
    expect(documentTicks(event).map((t) => [t.docType, t.checked])).toEqual([
      ['app', true],
      ['report', true],
    ]);
  });

  it('counts the field-trip records of the whole school year, not their days', () => {
    const records = [
      rec('s1', '2026-04-01', '교외체험학습', '', { counted_days: 0.5 }),
      rec('s1', '2026-05-21', '교외체험학습', ''),
      rec('s1', '2026-05-22', '질병결석', ''),
    ];
    expect(monthView(records, roster, '2026-05')[0].fieldTripCount).toBe(2);
  });
});

describe('presentation', () => {
  it('shows the kind as the remark of a field trip without one', () => {
    expect(displayRemark({ remark: '', absence_type: '교외체험학습' })).toBe('교외체험학습');
    expect(displayRemark({ remark: '', absence_type: '질병결석' })).toBe('');
    expect(displayRemark({ remark: '박물관', absence_type: '교외체험학습' })).toBe('박물관');
  });

  it.each([
    [2.5, '2.5'],
    [(2.5 / 3) * 3, '2.5'],
    [1 / 6 + 1 / 6 + 1 / 6 + 1 / 6 + 1 / 6 + 1 / 6, '1'],
    [3, '3'],
    [0, '0'],
    [1 / 3, '0.33'],
  ])('a day total of %d shows as %s', (total, text) => {
    expect(formatDays(total)).toBe(text);
  });

  it.each([
    ['병결', '#fee2e2', 'fi-rr-stethoscope'],
    ['질병♡', '#fee2e2', 'fi-rr-stethoscope'],
    ['교외체험학습', '#e0e7ff', 'fi-rr-car'],
    ['기타▲', '#fef3c7', 'fi-rr-document'],
    ['출석인정△', '#dcfce7', 'fi-rr-graduation-cap'],
    ['미인정♥', '#fce7f3', 'fi-rr-cross'],
    ['지각', '#f1f5f9', 'fi-rr-calendar-check'],
  ])('the chip of %s', (kind, background, icon) => {
    expect(kindStyle(kind)).toMatchObject({ background, icon });
  });

  it('reads an answer that is no list as none', () => {
    expect(recordList(null)).toEqual([]);
    expect(recordList(undefined)).toEqual([]);
    expect(recordList('[]')).toEqual([]);
    expect(recordList([rec('s1', '2026-05-21')])).toHaveLength(1);
  });

  it('offers one absence-notice tick for every other kind', () => {
    const [card] = monthView([rec('s1', '2026-05-21', '질병결석', '', { has_abs_report: true })], roster, '2026-05');
    expect(documentTicks(card.events[0])).toEqual([
      { docType: 'abs_report', label: ' 결석신고서 (또는 기타 증빙) 제출', checked: true },
    ]);
  });
});
