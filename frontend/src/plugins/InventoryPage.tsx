import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { ItemActionDialog } from './ItemActionDialog';
import { ItemHistoryDialog } from './ItemHistoryDialog';
import { NewItemDialog } from './NewItemDialog';
import { apiRequest, readList } from './pluginFetch';
import { isConsumable, itemPath, kInventoryPath, type InventoryItem, type InventoryUser } from './inventory';
import './plugins.css';

export interface InventoryPageProps {
  user: InventoryUser;
  category: string;
  title: string;
  offline?: boolean;
  preparePhoto?: (file: Blob) => Promise<string>;
}

const kLead: Record<string, string> = {
  schoolsupplies: '학교에서 공용으로 사용하는 준비물 및 소모품의 재고와 대여 내역을 동료 교사들과 함께 관리합니다.',
  peequipment: '학생들을 위해 구비된 체육 교구의 수량, 파손 현황 및 대여 내역을 실시간으로 관리합니다.',
};

export function InventoryPage({ offline, ...props }: InventoryPageProps) {
  if (offline) {
    return (
      <div className="ui-stack plugin-page empty-state plugin-locked">
        <i className="fi fi-rr-wifi-slash" aria-hidden="true" />
        <h3>온라인 전용 메뉴</h3>
        <p>
          {props.title} 시스템은 학교 내 다른 선생님들과 실시간으로 대여 및 재고 현황을 동기화해야 하므로 오프라인 환경에서는
          사용할 수 없습니다. 인터넷 연결을 확인해주세요.
        </p>
      </div>
    );
  }
  return <InventoryList {...props} />;
}

function InventoryList({ user, category, title, preparePhoto }: Omit<InventoryPageProps, 'offline'>) {
  // One list per category: a failed read on one page must not show the other page's items.
  const [lists, setLists] = useState<Record<string, InventoryItem[]>>({});
  const items = lists[category] ?? [];
  const [loading, setLoading] = useState(true);
  const [adding, setAdding] = useState(false);
  const [acting, setActing] = useState<InventoryItem | null>(null);
  const [historyId, setHistoryId] = useState<InventoryItem['id'] | null>(null);

  // Moving between the two page ids keeps this page: a reply for the category left behind, or
  // overtaken by a later read, must not land.
  const reads = useRef(0);
  const load = useCallback(async () => {
    const read = ++reads.current;
    const latest = () => read === reads.current;
    setLoading(true);
    try {
      const response = await apiRequest(`${kInventoryPath}?category=${encodeURIComponent(category)}`);
      if (!response.ok) {
        if (latest()) toast.error('목록을 불러오지 못했습니다.');
        return;
      }
      const list = await readList<InventoryItem>(response);
      if (latest()) setLists((all) => ({ ...all, [category]: list }));
    } catch {
      if (latest()) toast.error('네트워크 오류가 발생했습니다.');
    } finally {
      if (latest()) setLoading(false);
    }
  }, [category]);

  useEffect(() => {
    void load();
  }, [load]);

  const remove = useOneShot(async (item: InventoryItem) => {
    if (!window.confirm('정말 삭제하시겠습니까? (삭제된 물품의 대여/파손 기록도 모두 삭제됩니다)')) return;
    try {
      const response = await apiRequest(itemPath(item.id), 'DELETE');
      if (!response.ok) {
        toast.error('삭제 실패');
        return;
      }
      toast.success('물품이 삭제되었습니다.');
      void load();
    } catch {
      toast.error('네트워크 오류');
    }
  });

  const replace = (updated: InventoryItem) =>
    setLists((all) => ({ ...all, [category]: (all[category] ?? []).map((i) => (i.id === updated.id ? updated : i)) }));
  const historyItem = historyId === null ? undefined : items.find((i) => i.id === historyId);

  return (
    <div className="ui-stack plugin-page">
      <div className="ui-page-head plugin-page-head">
        <div>
          <h2 className="ui-heading">{title}</h2>
          <p className="ui-page-lead plugin-page-lead">{kLead[category] ?? ''}</p>
        </div>
        <button type="button" className="btn-primary" onClick={() => setAdding(true)}>
          새 물품 등록
        </button>
      </div>
      {loading ? (
        <p className="empty-state plugin-empty">
          <span className="spinner dark" aria-hidden="true" /> 데이터를 불러오는 중입니다...
        </p>
      ) : items.length === 0 ? (
        <div className="empty-state plugin-empty">
          <p>등록된 물품이 없습니다</p>
          <p>우측 상단의 '새 물품 등록' 버튼을 눌러 추가해주세요.</p>
        </div>
      ) : (
        <ul className="ui-stack ui-plain-list inventory-items">
          {items.map((item) => {
            const consumable = isConsumable(item);
            return (
              <li key={item.id} className="ui-card inventory-item">
                {item.photo_json ? (
                  <img className="inventory-thumb" src={item.photo_json} alt="" />
                ) : (
                  <span className="inventory-thumb inventory-thumb-empty">
                    <i className="fi fi-rr-picture" aria-hidden="true" />
                  </span>
                )}
                <div className="ui-stack inventory-item-name">
                  <span className={`plugin-category${consumable ? '' : ' inventory-rental'}`}>{consumable ? '소모품' : '대여물품'}</span>
                  <strong>{item.name}</strong>
                </div>
                <div className="ui-stack inventory-count">
                  <small>현재 잔여 / 전체</small>
                  <span>
                    <strong className={item.current_quantity === 0 ? 'inventory-zero' : undefined}>{item.current_quantity}</strong> /{' '}
                    {item.total_quantity}
                  </span>
                </div>
                <div className="ui-stack inventory-count">
                  <small>{consumable ? '소모됨' : '파손됨'}</small>
                  <span className={consumable ? undefined : 'inventory-zero'}>
                    {consumable ? item.total_quantity - item.current_quantity : (item.damaged_quantity ?? 0)}개
                  </span>
                </div>
                <div className="ui-row inventory-item-buttons">
                  <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => setHistoryId(item.id)}>
                    내역 보기
                  </button>
                  <button
                    type="button"
                    className="btn-primary btn-small plugin-small-btn"
                    disabled={item.current_quantity === 0}
                    onClick={() => setActing(item)}
                  >
                    {consumable ? '소모 처리' : '대여하기'}
                  </button>
                  <button
                    type="button"
                    className="ui-icon-btn plugin-icon-btn"
                    title="물품 삭제"
                    aria-label="물품 삭제"
                    disabled={remove.running}
                    onClick={() => void remove.run(item)}
                  >
                    <i className="fi fi-rr-trash" aria-hidden="true" />
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {adding && (
        <NewItemDialog category={category} onClose={() => setAdding(false)} onRegistered={() => void load()} preparePhoto={preparePhoto} />
      )}
      {acting && <ItemActionDialog item={acting} user={user} onClose={() => setActing(null)} onDone={() => void load()} />}
      {historyItem && <ItemHistoryDialog item={historyItem} onClose={() => setHistoryId(null)} onReturned={replace} />}
    </div>
  );
}
