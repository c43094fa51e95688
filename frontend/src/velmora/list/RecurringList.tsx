import { useState } from 'react';
import { toast } from 'sonner';
import { cancelRecurring, readRecurring, recurrenceName, type RecurringSend } from '../send/recurrence';
import { localDateTime } from '../../ui/localDates';

// The recurring-send records, read from local storage each time the view opens.
export function RecurringList() {
  const [records, setRecords] = useState<RecurringSend[]>(() => readRecurring());
  const cancel = (id: string) => {
    try {
      setRecords(cancelRecurring(id));
      toast.success('정기 발송 스케줄이 해제되었습니다.');
    } catch (err) {
      console.error('Failed to cancel a recurring send:', err);
    }
  };
  return (
    <section className="vm-recurring ui-panel ui-stack" aria-label="정기 서명 수집 목록">
      <h3 className="ui-heading">정기 서명 수집 목록</h3>
      {records.length === 0 ? (
        <p className="vm-empty ui-muted">등록된 정기 서명 수집 스케줄이 없습니다. 발송 시 주기를 설정하세요.</p>
      ) : (
        records.map((r) => (
          <article key={r.id} className="vm-card ui-card">
            <div className="vm-card-title">정기 수집: {recurrenceName(r.recurrenceType)} 발송</div>
            <div className="vm-card-note">
              양식 ID: {r.templateId} | 다음 전송: {localDateTime(r.nextSendTime)}
            </div>
            <div className="vm-card-title vm-card-sub">{r.title}</div>
            <div className="vm-card-actions ui-row">
              <button type="button" className="btn-secondary btn-small vm-button is-danger" onClick={() => cancel(r.id)}>
                스케줄 취소
              </button>
            </div>
          </article>
        ))
      )}
    </section>
  );
}
