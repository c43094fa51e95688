import { useState } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { apiRequest } from './pluginFetch';
import { kFacilityPath, localIsoDate, parseTimetable, periodsOf, type Facility } from './facilities';

export interface ReservationDialogProps {
  facilities: Facility[];
  onClose(): void;
  onReserved(): void;
}

const kPendingNotice =
  '해당 시간에 정해진 기존 일정이 있습니다.\n\n해당 학급(담당 교사)에게 시설 사용 협조 요청을 발송했으며, 승인을 받아야 예약이 최종 확정됩니다.';

export function ReservationDialog({ facilities, onClose, onReserved }: ReservationDialogProps) {
  const [facilityId, setFacilityId] = useState('');
  // The teacher's own calendar day: in Korea the UTC date is still yesterday before 09:00.
  const [date, setDate] = useState(() => localIsoDate(new Date()));
  const [period, setPeriod] = useState(1);
  const [purpose, setPurpose] = useState('');

  const chosen = facilities.find((f) => String(f.id) === facilityId);
  const periods = periodsOf(parseTimetable(chosen?.base_timetable));
  // A period the chosen facility does not have is not among the options, and the select then
  // shows its first one; that is also what gets sent.
  const shownPeriod = period >= 1 && period <= periods ? period : 1;

  const chooseFacility = (id: string) => {
    setFacilityId(id);
    setPeriod(1);
  };

  const reserve = useOneShot(async () => {
    if (!chosen || date === '' || purpose === '') {
      toast.error('필수 데이터를 모두 입력해주세요.');
      return;
    }
    try {
      const response = await apiRequest(`${kFacilityPath}/reservations`, 'POST', {
        facility_id: chosen.id,
        date,
        period: shownPeriod,
        purpose,
      });
      const reply = (await response.json()) as { status?: string; error?: string } | null;
      if (!response.ok) {
        toast.error(reply?.error || '예약 실패 (시간표 충돌 및 특정 불가)');
        return;
      }
      if (reply?.status === 'pending') window.alert(kPendingNotice);
      else toast.success('예약이 바로 확정되었습니다.');
      onClose();
      onReserved();
    } catch {
      toast.error('통신 오류로 예약을 실패했습니다.');
    }
  });

  return (
    <PluginDialog title="시설 예약 신청" onClose={onClose}>
      <form className="ui-stack plugin-form" onSubmit={reserve.submit} noValidate>
        <label className="form-group plugin-field">
          <span className="form-label">시설 선택</span>
          <select className="form-input" autoFocus value={facilityId} onChange={(e) => chooseFacility(e.target.value)}>
            <option value="">시설을 선택하세요</option>
            {facilities.map((f) => (
              <option key={f.id} value={String(f.id)}>
                {f.name} ({f.location ?? ''})
              </option>
            ))}
          </select>
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">작업 일자</span>
          <input className="form-input" type="date" value={date} onChange={(e) => setDate(e.target.value)} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">예약 시간 (교시)</span>
          <select className="form-input" value={shownPeriod} onChange={(e) => setPeriod(Number(e.target.value))}>
            {Array.from({ length: periods }, (_, i) => i + 1).map((p) => (
              <option key={p} value={p}>
                {p}교시
              </option>
            ))}
          </select>
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">사용 목적</span>
          <input className="form-input" placeholder="예: 3학년 2반 정보 수업" value={purpose} onChange={(e) => setPurpose(e.target.value)} />
        </label>
        <div className="ui-dialog-actions plugin-dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary" disabled={reserve.running}>
            예약 요청
          </button>
        </div>
      </form>
    </PluginDialog>
  );
}
