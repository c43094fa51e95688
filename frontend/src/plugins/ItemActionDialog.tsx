import { useState } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { apiRequest } from './pluginFetch';
import {
  actionRequest,
  defaultClass,
  defaultPerson,
  isConsumable,
  itemPath,
  refusal,
  type InventoryItem,
  type InventoryUser,
} from './inventory';

export interface ItemActionDialogProps {
  item: InventoryItem;
  user: InventoryUser;
  onClose(): void;
  onDone(): void;
}

export function ItemActionDialog({ item, user, onClose, onDone }: ItemActionDialogProps) {
  const consume = isConsumable(item);
  const [targetClass, setTargetClass] = useState(() => defaultClass(user));
  const [person, setPerson] = useState(() => defaultPerson(user));
  const [quantity, setQuantity] = useState('1');
  const [remark, setRemark] = useState('');

  const act = useOneShot(async () => {
    const request = actionRequest(item, { targetClass, person, quantity: Number(quantity), remark });
    if ('refused' in request) {
      toast.error(request.refused);
      return;
    }
    try {
      const response = await apiRequest(`${itemPath(item.id)}/transactions`, 'POST', request.body);
      if (!response.ok) {
        toast.error(await refusal(response, '처리 실패: '));
        return;
      }
      toast.success(consume ? '소모 처리되었습니다.' : '대여 처리되었습니다.');
      onClose();
      onDone();
    } catch {
      toast.error('오류가 발생했습니다.');
    }
  });
  const busy = act.running;

  return (
    <PluginDialog title={`${consume ? '소모 처리' : '대여 처리'} - ${item.name}`} onClose={onClose}>
      <p className="ui-page-lead plugin-page-lead">
        현재 잔여 수량 <strong>{item.current_quantity}개</strong>
      </p>
      <form className="ui-stack plugin-form" onSubmit={act.submit} noValidate>
        <label className="form-group plugin-field">
          <span className="form-label">이용 학급 (선택)</span>
          <input className="form-input" placeholder="예: 3학년 2반" value={targetClass} onChange={(e) => setTargetClass(e.target.value)} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">{consume ? '소모 대상 혹은 사유' : '대여자 / 대상자 기입'}</span>
          <input
            className="form-input"
            autoFocus
            placeholder={consume ? '예: 학예회 준비 행사' : '예: 김민수 선생님'}
            value={person}
            onChange={(e) => setPerson(e.target.value)}
          />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">{consume ? '소모 수량' : '대여 수량'}</span>
          <input
            className="form-input"
            type="number"
            min={1}
            max={item.current_quantity}
            value={quantity}
            onChange={(e) => setQuantity(e.target.value)}
          />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">비고 (선택)</span>
          <input className="form-input" placeholder="특이사항 메모" value={remark} onChange={(e) => setRemark(e.target.value)} />
        </label>
        <div className="ui-dialog-actions plugin-dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary" disabled={busy}>
            {busy ? '처리 중...' : consume ? '소모 처리 완료' : '대여 처리 확정'}
          </button>
        </div>
      </form>
    </PluginDialog>
  );
}
