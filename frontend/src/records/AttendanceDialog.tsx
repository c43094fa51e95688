import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { toast } from 'sonner';
import { FIELD_TRIP, KIND_CHOICES, type AttendanceEvent, type RosterStudent } from './attendanceEvents';
import { dayNumber, schoolDaysBetween } from './schoolDays';
import { useDialogKeys } from '../ui/useDialogKeys';
import { replaceAttendanceEvent, saveAttendanceRecord } from './calls';

export interface DialogStart {
  // The run being changed, or none for a new registration.
  event: AttendanceEvent | null;
  studentId: string;
  start: string;
  end: string;
  kind: string;
  remark: string;
}

interface Props {
  initial: DialogStart;
  roster: RosterStudent[];
  // Records of kind "교외체험학습" in the school year, per student id.
  fieldTripCounts: Map<string, number>;
  onClose(): void;
  // The dialog closed after storing (or after finding nothing to store).
  onSaved(): void;
}

function errorText(err: unknown): string {
  return typeof err === 'string' ? err : err instanceof Error ? err.message : String(err);
}

export function AttendanceDialog({ initial, roster, fieldTripCounts, onClose, onSaved }: Props) {
  const editing = initial.event;
  const [studentId, setStudentId] = useState(initial.studentId);
  const [start, setStart] = useState(initial.start);
  const [end, setEnd] = useState(initial.end);
  const [kind, setKind] = useState(initial.kind);
  const [remark, setRemark] = useState(initial.remark);
  const [saving, setSaving] = useState(false);
  const panel = useRef<HTMLDivElement>(null);

  // Escape closes, Tab stays inside, and the focus goes back when the dialog closes; meanwhile
  // it starts on the dialog itself.
  useDialogKeys(panel, onClose);
  useEffect(() => {
    panel.current?.focus();
  }, []);

  const expected = schoolDaysBetween(start, end).length;
  const kinds = KIND_CHOICES.map((c) => c.kind).includes(initial.kind)
    ? KIND_CHOICES
    : [{ kind: initial.kind, label: initial.kind }, ...KIND_CHOICES];

  const save = async () => {
    if (!studentId) {
      toast.error('학생을 선택해주세요.');
      return;
    }
    const from = dayNumber(start);
    const to = dayNumber(end);
    if (from !== null && to !== null && to < from) {
      toast.error('종료일이 시작일보다 빠를 수 없습니다.');
      return;
    }
    const days = schoolDaysBetween(start, end);
    if (days.length === 0) {
      toast.warning('선택한 기간이 모두 주말(휴일)이어서 등록되지 않았습니다.');
      onSaved();
      return;
    }
    setSaving(true);
    try {
      if (editing) {
        await replaceAttendanceEvent(
          editing.ids,
          studentId,
          days,
          kind,
          remark,
          days.length,
          editing.hasApp,
          editing.hasReport,
          editing.hasAbsReport,
        );
        toast.success('출결 기록이 수정되었습니다.');
      } else {
        for (const day of days) await saveAttendanceRecord(studentId, day, kind, remark);
        toast.success(`${days.length}일 치 출결이 정상 등록되었습니다.`);
      }
    } catch (err) {
      toast.error('출결 등록에 실패했습니다: ' + errorText(err));
      setSaving(false);
      return;
    }
    setSaving(false);
    onSaved();
  };

  const closeOnBackdrop = (e: MouseEvent) => {
    if (e.target === e.currentTarget) onClose();
  };

  return (
    <div className="ui-backdrop attendance-backdrop" onClick={closeOnBackdrop}>
      <div
        ref={panel}
        className="ui-dialog attendance-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="attendance-dialog-title"
        tabIndex={-1}
      >
        <header className="ui-dialog-head attendance-dialog-head">
          <h3 id="attendance-dialog-title">{`📅 ${editing ? '출결 기록 수정' : '출결 등록'}`}</h3>
          <button type="button" className="ui-dialog-close attendance-close" aria-label="닫기" onClick={onClose}>
            ✕
          </button>
        </header>

        <div className="form-group attendance-field">
          <span className="form-label attendance-field-label">소속 학생</span>
          <div className="attendance-students">
            {roster.map((s) => {
              const chosen = s.id === studentId;
              const locked = editing !== null && !chosen;
              return (
                <button
                  key={s.id}
                  type="button"
                  className={`attendance-student${chosen ? ' chosen' : ''}`}
                  aria-pressed={chosen}
                  disabled={locked}
                  style={locked ? { opacity: 0.5 } : undefined}
                  onClick={() => setStudentId(s.id)}
                >
                  {`${s.number}번 ${s.name}`}
                </button>
              );
            })}
          </div>
        </div>

        <div className="attendance-dates-row">
          <label className="form-group attendance-field">
            <span className="form-label attendance-field-label">시작일</span>
            <input
              className="form-input"
              type="date"
              value={start}
              onChange={(e) => {
                setStart(e.target.value);
                setEnd(e.target.value);
              }}
            />
          </label>
          <label className="form-group attendance-field">
            <span className="form-label attendance-field-label">종료일</span>
            <input className="form-input" type="date" value={end} onChange={(e) => setEnd(e.target.value)} />
          </label>
        </div>
        <p className={`attendance-expected${expected > 0 ? '' : ' is-none'}`}>
          {`총 결석 예상 일수: ${expected}일 (주말/공휴일 제외)`}
        </p>

        <label className="form-group attendance-field">
          <span className="form-label attendance-field-label">결석 유형</span>
          <select className="form-input" value={kind} onChange={(e) => setKind(e.target.value)}>
            {kinds.map((c) => (
              <option key={c.kind} value={c.kind}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <label className="form-group attendance-field">
          <span className="form-label attendance-field-label">결석 사유 (비고)</span>
          <input
            className="form-input"
            value={remark}
            placeholder="예: 독감, 병원 진료, 개별 체험 등"
            onChange={(e) => setRemark(e.target.value)}
          />
        </label>

        {kind === FIELD_TRIP && (
          <div className="attendance-guidance">
            <h4>
              <i className="fi fi-rr-info" aria-hidden="true" />
              {' 교외체험학습 최근 출결 지침 안내'}
            </h4>
            <p>
              {`해당 학생 현재 누적: ${fieldTripCounts.get(studentId) ?? 0}일`}
              <br />
              <small>(* 학교 학칙상 연간 인정 일수(통상 15~20일) 초과 시 모두 미인정결석 처리됩니다.)</small>
            </p>
            <p>
              {'학원 무단수강 및 해외 어학연수는 명백한 '}
              <strong>미인정결석</strong>
              {' 사유입니다.'}
            </p>
            <p>연속 5일 이상 등 장기 체험학습 시 교사의 주기적 안전 통화가 필수입니다.</p>
          </div>
        )}

        <footer className="ui-dialog-actions attendance-dialog-actions">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="button" className="btn-primary" disabled={saving} onClick={() => void save()}>
            {saving ? '저장 중...' : editing ? '수정 완료' : '출결 등록'}
          </button>
        </footer>
      </div>
    </div>
  );
}
