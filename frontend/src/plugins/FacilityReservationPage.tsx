import { useCallback, useEffect, useRef, useState } from 'react';
import { badgeClass } from './badgeTone';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import {
  entryCount,
  kFacilityPath,
  nextOrder,
  parseTimetable,
  periodsOf,
  reservationRows,
  sortRows,
  type Facility,
  type Reservation,
  type SortColumn,
  type SortOrder,
} from './facilities';
import { FacilityDialog } from './FacilityDialog';
import { PluginDialog } from './PluginDialog';
import { apiRequest, readList } from './pluginFetch';
import { ReservationDialog } from './ReservationDialog';
import { TimetableGrid } from './TimetableGrid';
import './plugins.css';

const kStatusChip: Record<string, { text: string; tone: string }> = {
  confirmed: { text: '예약 확정', tone: 'active' },
  pending: { text: '협조 대기중', tone: 'warning' },
  rejected: { text: '거절됨', tone: 'danger' },
};

// Each list is replaced only when its own request succeeds and no later read has started since.
async function readInto<T>(path: string, set: (items: T[]) => void, latest: () => boolean) {
  const response = await apiRequest(`${kFacilityPath}${path}`);
  if (!response.ok) return;
  const items = await readList<T>(response);
  if (latest()) set(items);
}

export function FacilityReservationPage() {
  const [facilities, setFacilities] = useState<Facility[]>([]);
  const [reservations, setReservations] = useState<Reservation[]>([]);
  const [pending, setPending] = useState<Reservation[]>([]);
  const [editor, setEditor] = useState<{ facility?: Facility } | null>(null);
  const [viewing, setViewing] = useState<Facility | null>(null);
  const [reserving, setReserving] = useState(false);
  const [requestsOpen, setRequestsOpen] = useState(false);
  const [order, setOrder] = useState<SortOrder | null>(null);

  const reads = useRef(0);

  const load = useCallback(async () => {
    const read = ++reads.current;
    const latest = () => read === reads.current;
    try {
      await Promise.all([
        readInto('/facilities', setFacilities, latest),
        readInto('/reservations', setReservations, latest),
        readInto('/reservations/pending', setPending, latest),
      ]);
    } catch (err) {
      console.error('Failed to load facilities and reservations:', err);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const remove = useOneShot(async (f: Facility) => {
    if (!window.confirm('정말 삭제하시겠습니까? 관련 예약 데이터에 영향을 줄 수 있습니다.')) return;
    try {
      const response = await apiRequest(`${kFacilityPath}/facilities/${encodeURIComponent(String(f.id))}`, 'DELETE');
      if (!response.ok) {
        toast.error('삭제 실패');
        return;
      }
      toast.success('시설이 삭제되었습니다.');
      void load();
    } catch {
      toast.error('오류 발생');
    }
  });

  // One reply at a time: a second press, on either button, would answer the request twice.
  const reply = useOneShot(async (r: Reservation, answer: 'approve' | 'reject') => {
    try {
      const response = await apiRequest(`${kFacilityPath}/reservations/${encodeURIComponent(String(r.id))}/reply`, 'PUT', {
        reply: answer,
      });
      if (!response.ok) {
        toast.error('처리 실패');
        return;
      }
      toast.success(answer === 'approve' ? '협조 요청을 승인했습니다.' : '협조 요청을 거절했습니다.');
      void load();
    } catch {
      toast.error('오류 발생');
    }
  });

  const rows = sortRows(reservationRows(reservations, facilities), order);
  const facilityName = (r: Reservation) =>
    facilities.find((f) => String(f.id) === String(r.facility_id))?.name ?? r.facility?.name ?? '알 수 없음';

  const header = (column: SortColumn, label: string) => {
    const active = order?.column === column;
    return (
      <th aria-sort={active ? (order.ascending ? 'ascending' : 'descending') : 'none'}>
        <button type="button" className="facility-sort" onClick={() => setOrder(nextOrder(order, column))}>
          {label}{' '}
          <i
            className={`fi ${active && !order.ascending ? 'fi-rr-sort-amount-down' : 'fi-rr-sort-amount-up'}${active ? '' : ' facility-sort-idle'}`}
            aria-hidden="true"
          />
        </button>
      </th>
    );
  };

  return (
    <div className="ui-stack plugin-page">
      {pending.length > 0 && (
        <button type="button" className="ui-notice facility-banner" onClick={() => setRequestsOpen(true)}>
          <span>
            <strong>새로운 특별실 예약 협조 요청이 있습니다!</strong>
            <span>{pending.length}건의 예약 요청을 확인하고 승인 여부를 결정해주세요.</span>
          </span>
          <span className="btn-primary btn-small plugin-small-btn">확인하기</span>
        </button>
      )}
      <div className="ui-page-head plugin-page-head">
        <div>
          <h2 className="ui-heading">특별실 및 공용 자원 관리</h2>
          <p className="ui-page-lead plugin-page-lead">학교 내 시설 예약 현황을 확인하고 새로운 예약을 등록합니다.</p>
        </div>
        <div className="ui-row facility-head-buttons">
          <button type="button" className="btn-secondary" onClick={() => setEditor({})}>
            시설 등록
          </button>
          <button type="button" className="btn-primary" onClick={() => setReserving(true)}>
            예약 및 사용 협조 받기
          </button>
        </div>
      </div>
      <h3>보유 시설 현황 ({facilities.length})</h3>
      {facilities.length === 0 ? (
        <p className="empty-state plugin-empty">등록된 시설이 없습니다.</p>
      ) : (
        <ul className="facility-cards">
          {facilities.map((f) => (
            <li key={f.id} className="ui-panel ui-stack plugin-card facility-card">
              <button type="button" className="ui-stack facility-card-open" onClick={() => setViewing(f)}>
                <strong>{f.name}</strong>
                <span>{f.location}</span>
                <span className="ui-badge is-muted plugin-chip">기본 {entryCount(parseTimetable(f.base_timetable))}건 배정</span>
              </button>
              <div className="plugin-card-foot">
                <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => setEditor({ facility: f })}>
                  수정
                </button>
                <button
                  type="button"
                  className="btn-secondary btn-small plugin-small-btn"
                  disabled={remove.running}
                  onClick={() => void remove.run(f)}
                >
                  삭제
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
      <h3>실시간 예약 현황</h3>
      <table className="ui-table plugin-table">
        <thead>
          <tr>
            {header('facility', '시설명')}
            {header('schedule', '예약 일정')}
            {header('purpose', '사용 목적')}
            <th>상태</th>
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={4} className="ui-empty-cell">
                현재 예약 내역이 없습니다. 새로운 예약을 추가해보세요.
              </td>
            </tr>
          ) : (
            rows.map(({ reservation: r, facilityName: name }) => {
              const chip = kStatusChip[r.status ?? ''];
              return (
                <tr key={r.id}>
                  <td>{name || '알 수 없음'}</td>
                  <td>
                    {r.date} {r.period}교시
                  </td>
                  <td>{r.purpose}</td>
                  <td>{chip && <span className={`${badgeClass(chip.tone)} plugin-chip inventory-chip-${chip.tone}`}>{chip.text}</span>}</td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
      {editor && <FacilityDialog facility={editor.facility} onClose={() => setEditor(null)} onSaved={() => void load()} />}
      {reserving && <ReservationDialog facilities={facilities} onClose={() => setReserving(false)} onReserved={() => void load()} />}
      {viewing && (
        <PluginDialog title={`${viewing.name} 기본 시간표`} onClose={() => setViewing(null)} className="facility-dialog">
          <TimetableGrid table={parseTimetable(viewing.base_timetable)} periods={periodsOf(parseTimetable(viewing.base_timetable))} />
          <div className="ui-dialog-actions plugin-dialog-buttons">
            <button type="button" className="btn-secondary" onClick={() => setViewing(null)}>
              닫기
            </button>
          </div>
        </PluginDialog>
      )}
      {requestsOpen && (
        <PluginDialog title="예약 협조 요청 내역" onClose={() => setRequestsOpen(false)}>
          {pending.length === 0 ? (
            <p className="empty-state plugin-empty">대기 중인 협조 요청이 없습니다.</p>
          ) : (
            <ul className="ui-stack ui-plain-list facility-requests">
              {pending.map((r) => (
                <li key={r.id} className="ui-panel ui-stack plugin-card">
                  <strong>{facilityName(r)}</strong>
                  <span>
                    요청 시간: {r.date} {r.period}교시
                  </span>
                  <span>사용 목적: {r.purpose}</span>
                  <div className="plugin-card-foot">
                    <button
                      type="button"
                      className="btn-primary btn-small plugin-small-btn"
                      disabled={reply.running}
                      onClick={() => void reply.run(r, 'approve')}
                    >
                      요청 승인하기
                    </button>
                    <button
                      type="button"
                      className="btn-secondary btn-small plugin-small-btn"
                      disabled={reply.running}
                      onClick={() => void reply.run(r, 'reject')}
                    >
                      사용 불가 거절
                    </button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </PluginDialog>
      )}
    </div>
  );
}
