// Runs of a student's absence records (attendance events) as the attendance page shows them,
// and the presentation of a kind of absence.
import { noSchoolDayBetween } from './schoolDays';
import type { AttendanceRecord } from '../bridge/operations.gen';

export type { AttendanceRecord };

export interface RosterStudent {
  id: string;
  number: number;
  name: string;
  [field: string]: unknown;
}

export interface AttendanceEvent {
  studentId: string;
  kind: string;
  start: string;
  end: string;
  records: AttendanceRecord[];
  ids: string[];
  remark: string;
  totalDays: number;
  hasApp: boolean;
  hasReport: boolean;
  hasAbsReport: boolean;
}

export interface StudentEvents {
  student: RosterStudent;
  events: AttendanceEvent[];
  // Records of kind "교외체험학습" in the school year (records, not counted days).
  fieldTripCount: number;
}

export const FIELD_TRIP = '교외체험학습';

// The kinds offered for choice, with the registration dialog's labels.
export const KIND_CHOICES: ReadonlyArray<{ kind: string; label: string }> = [
  { kind: '질병결석', label: '질병결석 / 병결' },
  { kind: '미인정결석', label: '미인정결석 / 무단' },
  { kind: '기타결석', label: '기타결석' },
  { kind: '인정결석', label: '인정결석 (경조사 등)' },
  { kind: FIELD_TRIP, label: '교외체험학습' },
];

export interface KindStyle {
  background: string;
  color: string;
  icon: string;
}

const kKindStyles: ReadonlyArray<{ kinds: string[]; style: KindStyle }> = [
  { kinds: ['병결', '질병결석', '질병♡'], style: { background: '#fee2e2', color: '#b91c1c', icon: 'fi-rr-stethoscope' } },
  { kinds: [FIELD_TRIP], style: { background: '#e0e7ff', color: '#4338ca', icon: 'fi-rr-car' } },
  { kinds: ['기타결석', '기타', '기타▲'], style: { background: '#fef3c7', color: '#a16207', icon: 'fi-rr-document' } },
  { kinds: ['인정결석', '출석인정△'], style: { background: '#dcfce7', color: '#15803d', icon: 'fi-rr-graduation-cap' } },
  { kinds: ['미인정결석', '미인정♥'], style: { background: '#fce7f3', color: '#be123c', icon: 'fi-rr-cross' } },
];
const kOtherKind: KindStyle = { background: '#f1f5f9', color: '#475569', icon: 'fi-rr-calendar-check' };

export function kindStyle(kind: string): KindStyle {
  return kKindStyles.find((row) => row.kinds.includes(kind))?.style ?? kOtherKind;
}

export function displayRemark(record: Pick<AttendanceRecord, 'remark' | 'absence_type'>): string {
  if (record.remark) return record.remark;
  return record.absence_type === FIELD_TRIP ? FIELD_TRIP : '';
}

// A reader's answer as a list: null, a failed read and anything that is no list give none.
export function recordList(value: unknown): AttendanceRecord[] {
  return Array.isArray(value) ? (value as AttendanceRecord[]) : [];
}

// The day total as the day field shows it: at most two decimals, so shares that add up to just
// under a whole number show that number.
export function formatDays(total: number): string {
  return String(Math.round(total * 100) / 100);
}

function newEvent(record: AttendanceRecord): AttendanceEvent {
  return {
    studentId: record.student_id,
    kind: record.absence_type,
    start: record.date,
    end: record.date,
    records: [],
    ids: [],
    remark: displayRemark(record),
    totalDays: 0,
    hasApp: false,
    hasReport: false,
    hasAbsReport: false,
  };
}

function add(event: AttendanceEvent, record: AttendanceRecord) {
  event.end = record.date;
  event.records.push(record);
  event.ids.push(record.id);
  event.totalDays += Number(record.counted_days) || 0;
  event.hasApp ||= record.has_app === true;
  event.hasReport ||= record.has_report === true;
  event.hasAbsReport ||= record.has_abs_report === true;
}

// One student's records as runs: a record joins the run before it when kind and display remark
// agree and no school day lies between the run's last date and its own.
export function groupRuns(records: AttendanceRecord[]): AttendanceEvent[] {
  const sorted = records
    .map((record, index) => ({ record, index }))
    .sort((a, b) => (a.record.date < b.record.date ? -1 : a.record.date > b.record.date ? 1 : a.index - b.index))
    .map(({ record }) => record);
  const events: AttendanceEvent[] = [];
  let current: AttendanceEvent | null = null;
  for (const record of sorted) {
    const joins =
      current !== null &&
      record.absence_type === current.kind &&
      displayRemark(record) === current.remark &&
      noSchoolDayBetween(current.end, record.date);
    if (!joins || current === null) {
      current = newEvent(record);
      events.push(current);
    }
    add(current, record);
  }
  return events;
}

export const byNumber = (a: RosterStudent, b: RosterStudent) => Number(a.number) - Number(b.number);

// The month's view: per student of the roster (by number) the runs that touch the month, whole.
// Students without such a run, and records of students outside the roster, are not shown.
export function monthView(records: AttendanceRecord[], roster: RosterStudent[], ym: string): StudentEvents[] {
  const byStudent = new Map<string, AttendanceRecord[]>();
  for (const record of records) {
    const list = byStudent.get(record.student_id);
    if (list) list.push(record);
    else byStudent.set(record.student_id, [record]);
  }
  const view: StudentEvents[] = [];
  for (const student of [...roster].sort(byNumber)) {
    const own = byStudent.get(student.id) ?? [];
    const events = groupRuns(own).filter((e) => e.records.some((r) => r.date.startsWith(ym)));
    if (events.length === 0) continue;
    view.push({ student, events, fieldTripCount: fieldTripCount(own) });
  }
  return view;
}

export function fieldTripCount(records: AttendanceRecord[]): number {
  return records.filter((r) => r.absence_type === FIELD_TRIP).length;
}

// The document ticks a run of the kind shows: kind of document, label and the run's mark.
export function documentTicks(event: AttendanceEvent): Array<{ docType: string; label: string; checked: boolean }> {
  if (event.kind === FIELD_TRIP) {
    return [
      { docType: 'app', label: ' 신청서 제출', checked: event.hasApp },
      { docType: 'report', label: ' 결과보고서 제출', checked: event.hasReport },
    ];
  }
  return [{ docType: 'abs_report', label: ' 결석신고서 (또는 기타 증빙) 제출', checked: event.hasAbsReport }];
}
