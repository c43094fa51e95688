import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { wholeNumber, type UserRecord } from '../ui/user';
import { AttendanceDialog, type DialogStart } from './AttendanceDialog';
import { AttendanceEventBlock } from './AttendanceEventBlock';
import { fieldTripCount, monthView, recordList, type AttendanceEvent, type AttendanceRecord } from './attendanceEvents';
import { localToday, monthOf, monthTabs, schoolYearOfMonth } from './schoolDays';
import { useClassRoster } from './useClassRoster';
import './records.css';
import './attendance.css';
import { getSchoolYearRecords } from './calls';

// The absences of the teacher's class, month by month. It stores nothing itself: every change goes
// through the attendance book and the school year is read again.
export function AttendancePage({ user }: { user: UserRecord }) {
  const grade = wholeNumber(user.grade);
  const classNum = wholeNumber(user.classNum);
  const roster = useClassRoster(grade, classNum);

  const [today] = useState(() => localToday());
  const currentMonth = monthOf(today);
  const [month, setMonth] = useState(currentMonth);
  const [records, setRecords] = useState<AttendanceRecord[]>([]);
  // The month whose records are shown; the loading text shows until the chosen month's arrive.
  const [loadedMonth, setLoadedMonth] = useState<string | null>(null);
  const [dialog, setDialog] = useState<DialogStart | null>(null);

  const latest = useRef(0);
  const load = useCallback(async () => {
    const request = ++latest.current;
    try {
      const list = recordList(await getSchoolYearRecords(schoolYearOfMonth(month)));
      if (request === latest.current) setRecords(list);
    } catch (err) {
      console.error('출결 기록을 불러오지 못했습니다', err);
    } finally {
      if (request === latest.current) setLoadedMonth(month);
    }
  }, [month, grade, classNum]);

  useEffect(() => {
    void load();
  }, [load]);

  const view = useMemo(() => monthView(records, roster, month), [records, roster, month]);
  const fieldTripCounts = useMemo(() => {
    const counts = new Map<string, number>();
    for (const s of roster) counts.set(s.id, fieldTripCount(records.filter((r) => r.student_id === s.id)));
    return counts;
  }, [records, roster]);

  const register = () => {
    const day = month === currentMonth ? today : `${month}-01`;
    setDialog({ event: null, studentId: roster[0]?.id ?? '', start: day, end: day, kind: '질병결석', remark: '' });
  };
  const changeRun = (event: AttendanceEvent) =>
    setDialog({ event, studentId: event.studentId, start: event.start, end: event.end, kind: event.kind, remark: event.remark });

  const loading = loadedMonth !== month;
  return (
    <div className="attendance-page">
      <header className="ui-page-head attendance-head">
        <h2 className="ui-heading">
          <i className="fi fi-rr-calendar-check" aria-hidden="true" />
          월별 출결 현황
        </h2>
        <nav className="attendance-tabs" aria-label="월 선택">
          {monthTabs(schoolYearOfMonth(currentMonth)).map((tab) => (
            <button
              key={tab.ym}
              type="button"
              className={`attendance-tab${tab.ym === month ? ' selected' : ''}`}
              aria-pressed={tab.ym === month}
              onClick={() => setMonth(tab.ym)}
            >
              {tab.label}
            </button>
          ))}
        </nav>
      </header>

      <div className="ui-card ui-row attendance-bar">
        <span className="attendance-bar-label">
          <i className="fi fi-rr-calendar-plus" aria-hidden="true" />
          {' 캘린더 등록 (이벤트 방식)'}
        </span>
        <button type="button" className="btn-primary" onClick={register}>
          <i className="fi fi-rr-plus" aria-hidden="true" />
          {' 출결 등록'}
        </button>
      </div>

      {loading ? (
        <p className="ui-dashed attendance-loading">
          <i className="fi fi-rr-spinner" aria-hidden="true" />
          {' 로딩 중...'}
        </p>
      ) : view.length === 0 ? (
        <div className="ui-dashed attendance-empty">
          <p>해당 월에 등록된 출결/결석 내역이 없습니다.</p>
          <p>우측 상단의 [출결 등록] 버튼을 눌러 추가해보세요.</p>
        </div>
      ) : (
        <div className="ui-stack attendance-cards">
          {view.map(({ student, events, fieldTripCount: count }) => (
            <section key={student.id} className="ui-card attendance-card" aria-label={`${student.number}번 ${student.name}`}>
              <h3>
                <span className="attendance-number">{`${student.number}번`}</span> {student.name}
              </h3>
              {events.map((event) => (
                <AttendanceEventBlock
                  key={event.ids[0]}
                  event={event}
                  fieldTripCount={count}
                  onChangeDates={changeRun}
                  reload={() => void load()}
                />
              ))}
            </section>
          ))}
        </div>
      )}

      {dialog && (
        <AttendanceDialog
          initial={dialog}
          roster={roster}
          fieldTripCounts={fieldTripCounts}
          onClose={() => setDialog(null)}
          onSaved={() => {
            setDialog(null);
            void load();
          }}
        />
      )}
    </div>
  );
}
