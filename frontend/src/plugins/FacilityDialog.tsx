import { useState } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { apiRequest } from './pluginFetch';
import { kDefaultPeriods, kFacilityPath, kMaxPeriods, parseTimetable, periodsOf, type Facility, type Timetable } from './facilities';
import { TimetableGrid } from './TimetableGrid';

export interface FacilityDialogProps {
  // The facility changed; a new one without it.
  facility?: Facility;
  onClose(): void;
  onSaved(): void;
}

export function FacilityDialog({ facility, onClose, onSaved }: FacilityDialogProps) {
  const editing = facility !== undefined;
  const [name, setName] = useState(facility?.name ?? '');
  const [location, setLocation] = useState(facility?.location ?? '');
  const [table, setTable] = useState<Timetable>(() => parseTimetable(facility?.base_timetable));
  const [periods, setPeriods] = useState(() => (editing ? periodsOf(table) : kDefaultPeriods));

  const save = useOneShot(async () => {
    if (name === '') {
      toast.error('시설 이름을 입력해주세요.');
      return;
    }
    // Rows taken away are only hidden; their texts are still sent.
    const body = { name, location, description: editing ? (facility.description ?? '') : '', base_timetable: JSON.stringify(table) };
    try {
      const response = editing
        ? await apiRequest(`${kFacilityPath}/facilities/${encodeURIComponent(String(facility.id))}`, 'PUT', body)
        : await apiRequest(`${kFacilityPath}/facilities`, 'POST', body);
      if (!response.ok) {
        if (editing) toast.error('수정 실패');
        return;
      }
      toast.success(editing ? '시설이 수정되었습니다.' : '시설이 등록되었습니다.');
      onClose();
      onSaved();
    } catch {
      toast.error(editing ? '오류 발생' : '등록 실패');
    }
  });

  return (
    <PluginDialog title={editing ? '시설 수정' : '신규 시설 등록'} onClose={onClose} className="facility-dialog">
      <form className="ui-stack plugin-form" onSubmit={save.submit} noValidate>
        <label className="form-group plugin-field">
          <span className="form-label">시설 이름</span>
          <input className="form-input" autoFocus placeholder="예: 제1컴퓨터실" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">위치</span>
          <input className="form-input" placeholder="예: 본관 3층" value={location} onChange={(e) => setLocation(e.target.value)} />
        </label>
        <div className="form-group plugin-field">
          <span className="form-label">기본 사용 시간표</span>
          {!editing && <small>이 시설이 고정적으로 사용되는 학급이나 목적을 입력하세요.</small>}
          <TimetableGrid table={table} periods={periods} onChange={setTable} />
          <div className="ui-row facility-rows">
            <button
              type="button"
              className="btn-secondary btn-small plugin-small-btn"
              disabled={periods >= kMaxPeriods}
              onClick={() => setPeriods(Math.min(kMaxPeriods, periods + 1))}
            >
              + 교시 추가
            </button>
            <button
              type="button"
              className="btn-secondary btn-small plugin-small-btn"
              disabled={periods <= 1}
              onClick={() => setPeriods(Math.max(1, periods - 1))}
            >
              - 삭제
            </button>
          </div>
        </div>
        <div className="ui-dialog-actions plugin-dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary" disabled={save.running}>
            {editing ? '수정 완료' : '등록하기'}
          </button>
        </div>
      </form>
    </PluginDialog>
  );
}
