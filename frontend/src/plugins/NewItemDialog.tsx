import { useRef, useState, type ChangeEvent } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { apiRequest } from './pluginFetch';
import { kInventoryPath, refusal, resizePhoto, typedQuantity, type ItemType } from './inventory';

export interface NewItemDialogProps {
  category: string;
  onClose(): void;
  onRegistered(): void;
  // Replaceable in tests, where no canvas draws.
  preparePhoto?: (file: Blob) => Promise<string>;
}

export function NewItemDialog({ category, onClose, onRegistered, preparePhoto = resizePhoto }: NewItemDialogProps) {
  const [name, setName] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [itemType, setItemType] = useState<ItemType>('rental');
  const [photo, setPhoto] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);

  const choosePhoto = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    if (!file.type.startsWith('image/')) {
      toast.error('이미지 파일만 업로드할 수 있습니다.');
      return;
    }
    try {
      setPhoto(await preparePhoto(file));
    } catch (err) {
      console.error('Failed to prepare the item photo:', err);
      toast.error('오류가 발생했습니다.');
    }
  };

  const register = useOneShot(async () => {
    const trimmed = name.trim();
    if (trimmed === '') {
      toast.error('물품명을 입력해주세요.');
      return;
    }
    const total = typedQuantity(quantity);
    if (total <= 0) {
      toast.error('수량은 1개 이상이어야 합니다.');
      return;
    }
    try {
      const response = await apiRequest(kInventoryPath, 'POST', {
        category,
        name: trimmed,
        item_type: itemType,
        total_quantity: total,
        photo_json: photo,
      });
      if (!response.ok) {
        toast.error(await refusal(response, '등록 실패: ', '서버 오류'));
        return;
      }
      toast.success('물품이 등록되었습니다.');
      onClose();
      onRegistered();
    } catch {
      toast.error('오류가 발생했습니다.');
    }
  });
  const saving = register.running;

  const kind = category === 'peequipment' ? '체육 교구' : '학교 준비물';
  return (
    <PluginDialog title={`새 ${kind} 등록`} onClose={onClose}>
      <p className="ui-page-lead plugin-page-lead">물품 정보를 정확하게 기입해주세요.</p>
      <form className="ui-stack plugin-form" onSubmit={register.submit} noValidate>
        <div className="form-group plugin-field">
          <span className="form-label">물품 사진 (선택)</span>
          <button type="button" className="ui-dashed inventory-photo-pick" onClick={() => fileInput.current?.click()}>
            {photo ? (
              <>
                <img src={photo} alt="" />
                <span className="inventory-photo-change">사진 변경하기</span>
              </>
            ) : (
              <>
                <i className="fi fi-rr-picture" aria-hidden="true" />
                <span>클릭하여 이미지 파일 업로드</span>
                <small>JPG, PNG 지원 (자동 리사이징)</small>
              </>
            )}
          </button>
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            hidden
            data-testid="inventory-photo"
            onChange={(e) => void choosePhoto(e)}
          />
        </div>
        <label className="form-group plugin-field">
          <span className="form-label">물품명</span>
          <input className="form-input" autoFocus placeholder="예: 축구공 (5호)" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">초기 수량</span>
          <input className="form-input" type="number" min={1} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
        </label>
        <fieldset className="form-group plugin-field inventory-types">
          <legend className="form-label">유형 설정</legend>
          <label className="plugin-check">
            <input type="radio" name="item_type" checked={itemType === 'rental'} onChange={() => setItemType('rental')} />
            <span>대여물품</span>
            {itemType === 'rental' && <small>반납 및 파손 체크 필요</small>}
          </label>
          <label className="plugin-check">
            <input type="radio" name="item_type" checked={itemType === 'consumable'} onChange={() => setItemType('consumable')} />
            <span>소모품</span>
            {itemType === 'consumable' && <small>사용 후 일회성 소진</small>}
          </label>
        </fieldset>
        <div className="ui-dialog-actions plugin-dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소하기
          </button>
          <button type="submit" className="btn-primary" disabled={saving}>
            {saving ? '등록 처리 중...' : '이 물품 등록 완료'}
          </button>
        </div>
      </form>
    </PluginDialog>
  );
}
