import { useEffect, useState, type KeyboardEvent } from 'react';
import { toast } from 'sonner';
import {
  documentTicks,
  FIELD_TRIP,
  formatDays,
  KIND_CHOICES,
  kindStyle,
  type AttendanceEvent,
} from './attendanceEvents';
import {
  deleteAttendanceRecord,
  saveAttendanceDays,
  saveAttendanceDocs,
  saveAttendanceRemarks,
  saveAttendanceType,
} from './calls';

interface Props {
  event: AttendanceEvent;
  fieldTripCount: number;
  onChangeDates(event: AttendanceEvent): void;
  // Reads the school year again after a stored change.
  reload(): void;
}

const leaveOnEnter = (e: KeyboardEvent<HTMLInputElement>) => {
  if (e.key === 'Enter') e.currentTarget.blur();
};

// One run of absence days, edited in place through the ids of its records.
export function AttendanceEventBlock({ event, fieldTripCount, onChangeDates, reload }: Props) {
  const shownDays = formatDays(event.totalDays);
  const [kind, setKind] = useState(event.kind);
  const [days, setDays] = useState(shownDays);
  const [remark, setRemark] = useState(event.remark);
  useEffect(() => setKind(event.kind), [event.kind]);
  useEffect(() => setDays(shownDays), [shownDays]);
  useEffect(() => setRemark(event.remark), [event.remark]);
  // A changed tick shows at once; the reload then brings the stored marks.
  const [ticked, setTicked] = useState<Record<string, boolean>>({});
  useEffect(() => setTicked({}), [event.hasApp, event.hasReport, event.hasAbsReport]);

  const chip = kindStyle(kind);
  const kinds = KIND_CHOICES.map((c) => c.kind);
  // A kind of an older version stays shown until the teacher picks another.
  if (!kinds.includes(event.kind)) kinds.unshift(event.kind);

  // A bulk setter over the run's ids with its two toasts; true when it stored the value.
  const store = async <V,>(save: (ids: string[], value: V) => Promise<unknown>, value: V, done: string, failed: string) => {
    try {
      await save(event.ids, value);
    } catch {
      toast.error(failed);
      return false;
    }
    toast.success(done);
    reload();
    return true;
  };

  const changeKind = async (next: string) => {
    if (next === event.kind) return;
    setKind(next);
    if (!(await store(saveAttendanceType, next, '결석 유형이 수정되었습니다.', '유형 수정 실패'))) setKind(event.kind);
  };

  const commitDays = async () => {
    const value = Number(days);
    if (days.trim() === '' || !Number.isFinite(value) || value < 0) {
      setDays(shownDays);
      return;
    }
    if (value === Number(shownDays)) return;
    await store(saveAttendanceDays, value, '결석 일수가 수정되었습니다.', '수정 실패');
  };

  const commitRemark = async () => {
    if (remark === event.remark) return;
    await store(saveAttendanceRemarks, remark, '비고가 저장되었습니다.', '비고 저장 실패');
  };

  const remove = async () => {
    if (!window.confirm('해당 기록을 일괄 삭제(정상출석 처리)하시겠습니까?')) return;
    for (const id of event.ids) {
      try {
        await deleteAttendanceRecord(id);
      } catch {
        toast.error('삭제 실패');
        return;
      }
    }
    toast.success('기록이 삭제되었습니다.');
    reload();
  };

  const tick = async (docType: string, checked: boolean) => {
    setTicked((t) => ({ ...t, [docType]: checked }));
    try {
      await saveAttendanceDocs(event.ids, docType, checked);
      reload();
    } catch (err) {
      console.error('제출 서류 표시를 저장하지 못했습니다', err);
      setTicked(({ [docType]: _, ...rest }) => rest);
    }
  };

  const dates = event.start === event.end ? event.start : `${event.start} ~ ${event.end}`;
  return (
    <div className="attendance-event">
      <div className="ui-row attendance-event-line">
        <label className="attendance-kind" style={{ background: chip.background, color: chip.color }}>
          <i className={`fi ${chip.icon}`} aria-hidden="true" />
          <select aria-label="결석 유형" value={kind} onChange={(e) => void changeKind(e.target.value)}>
            {kinds.map((k) => (
              <option key={k} value={k}>
                {k}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className="btn-secondary btn-small attendance-dates" title="날짜 변경" onClick={() => onChangeDates(event)}>
          <i className="fi fi-rr-calendar" aria-hidden="true" />
          {dates}
        </button>
        <span className="attendance-days">
          <input
            className="ui-field"
            type="number"
            step={0.5}
            min={0}
            aria-label="결석 일수"
            value={days}
            onChange={(e) => setDays(e.target.value)}
            onBlur={() => void commitDays()}
            onKeyDown={leaveOnEnter}
          />
          일
        </span>
        {event.kind === FIELD_TRIP && <span className="ui-badge attendance-cumulative">{`누적: ${fieldTripCount}일`}</span>}
        <input
          className="ui-field attendance-remark"
          aria-label="비고"
          placeholder="비고 입력 (엔터 저장)"
          value={remark}
          onChange={(e) => setRemark(e.target.value)}
          onBlur={() => void commitRemark()}
          onKeyDown={leaveOnEnter}
        />
        <button type="button" className="btn-secondary btn-small is-danger attendance-delete" title="삭제" onClick={() => void remove()}>
          <i className="fi fi-rr-trash" aria-hidden="true" />
          삭제
        </button>
      </div>
      <div className="attendance-docs">
        {documentTicks(event).map((t) => (
          <label key={t.docType}>
            <input type="checkbox" checked={ticked[t.docType] ?? t.checked} onChange={(e) => void tick(t.docType, e.target.checked)} />
            {t.label}
          </label>
        ))}
      </div>
    </div>
  );
}
