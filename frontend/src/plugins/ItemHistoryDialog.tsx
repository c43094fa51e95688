import { useState } from 'react';
import { badgeClass } from './badgeTone';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { kHistoryPageSize, refusal, sendReturn, transactionDate, type InventoryItem, type InventoryTransaction } from './inventory';

export interface ItemHistoryDialogProps {
  item: InventoryItem;
  onClose(): void;
  // The item as the server returns it after a return.
  onReturned(item: InventoryItem): void;
}

const kStatus: Record<string, { chip: string; icon: string; tone: string }> = {
  rented: { chip: '대여중 (미반납)', icon: 'fi fi-rr-hourglass-end', tone: 'warning' },
  returned: { chip: '정상 반납(완료)', icon: 'fi fi-rr-check-circle', tone: 'active' },
  damaged: { chip: '파손 (완료)', icon: 'fi fi-rr-triangle-warning', tone: 'danger' },
};
const kConsumed = { chip: '소모됨', icon: 'fi fi-rr-box-open', tone: 'closed' };

export function ItemHistoryDialog({ item, onClose, onReturned }: ItemHistoryDialogProps) {
  const transactions = item.transactions ?? [];
  const pages = Math.max(1, Math.ceil(transactions.length / kHistoryPageSize));
  const [page, setPage] = useState(1);
  const shownPage = Math.min(page, pages);
  const rows = transactions.slice((shownPage - 1) * kHistoryPageSize, shownPage * kHistoryPageSize);

  // One return at a time: a second press would return the same loan twice.
  const giveBack = useOneShot(async (t: InventoryTransaction, damaged: boolean) => {
    const memo = window.prompt(
      `${damaged ? '파손' : '정상 반납'} 처리합니다.\n메모를 추가하시려면 입력하세요 (선택안함 시 공백 제출)`,
    );
    if (memo === null) return;
    try {
      const response = await sendReturn(t.id, damaged, memo.trim());
      if (!response.ok) {
        toast.error(await refusal(response, '처리 실패: '));
        return;
      }
      const updated = (await response.json()) as InventoryItem;
      toast.success(damaged ? '파손 처리되었습니다.' : '정상 반납되었습니다.');
      onReturned(updated);
    } catch {
      toast.error('오류가 발생했습니다.');
    }
  });

  return (
    <PluginDialog title={`${item.name} 처리 내역`} onClose={onClose} className="inventory-history">
      <div className="ui-row inventory-figures">
        <span>
          현재 장부 잔여 <strong>{item.current_quantity}개</strong>
        </span>
        <span>
          전체 등재 수량 <strong>{item.total_quantity}개</strong>
        </span>
      </div>
      {transactions.length === 0 ? (
        <p className="empty-state plugin-empty">이 물품에 대한 처리 기록이 없습니다.</p>
      ) : (
        <ul className="ui-stack ui-plain-list inventory-transactions">
          {rows.map((t) => {
            const status = kStatus[t.status ?? ''] ?? kConsumed;
            return (
              <li key={t.id} className={`inventory-transaction inventory-tone-${status.tone}`}>
                <i className={status.icon} aria-hidden="true" />
                <div className="inventory-transaction-who">
                  <strong>
                    {t.target_class ? `${t.target_class} ` : ''}
                    {t.actor_name}
                  </strong>
                  <small>{transactionDate(t.action_date)}</small>
                </div>
                <span>
                  {t.quantity}개 {t.action_type === 'consume' ? '소모' : '대여'}
                </span>
                <span className="inventory-remark">{t.remark || '-'}</span>
                <span className={`${badgeClass(status.tone)} plugin-chip inventory-chip-${status.tone}`}>{status.chip}</span>
                {t.status === 'rented' ? (
                  <span className="ui-row inventory-return">
                    <button
                      type="button"
                      className="btn-secondary btn-small plugin-small-btn"
                      disabled={giveBack.running}
                      onClick={() => void giveBack.run(t, false)}
                    >
                      정상 반납
                    </button>
                    <button
                      type="button"
                      className="btn-secondary btn-small plugin-small-btn"
                      disabled={giveBack.running}
                      onClick={() => void giveBack.run(t, true)}
                    >
                      파손 처리
                    </button>
                  </span>
                ) : (
                  <span className="plugin-status-closed">추가 작업 없음</span>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {pages > 1 && (
        <div className="ui-row inventory-pager">
          <button type="button" aria-label="이전 페이지" disabled={shownPage === 1} onClick={() => setPage(shownPage - 1)}>
            ‹
          </button>
          <span>
            {shownPage} / {pages}
          </span>
          <button type="button" aria-label="다음 페이지" disabled={shownPage === pages} onClick={() => setPage(shownPage + 1)}>
            ›
          </button>
        </div>
      )}
    </PluginDialog>
  );
}
