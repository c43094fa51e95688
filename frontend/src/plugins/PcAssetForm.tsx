import { useState } from 'react';
import { toast } from 'sonner';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { apiRequest } from './pluginFetch';
import { connectionError, sentAsset, type SentAsset } from './pcAssets';

export interface PcAssetFormProps {
  initial: SentAsset;
  editing: boolean;
  onClose(): void;
  onSaved(): void;
}

type TextKey = Exclude<keyof SentAsset, 'grade' | 'class_num'>;

async function failureText(response: Response): Promise<string> {
  const reply = (await response.json().catch(() => null)) as { error?: unknown } | null;
  return reply && typeof reply.error === 'string' && reply.error ? reply.error : '알 수 없는 오류';
}

export function PcAssetForm({ initial, editing, onClose, onSaved }: PcAssetFormProps) {
  const [asset, setAsset] = useState<SentAsset>(initial);
  const set = (key: TextKey) => (e: { target: { value: string } }) => setAsset({ ...asset, [key]: e.target.value });
  const setNumber = (key: 'grade' | 'class_num') => (e: { target: { value: string } }) => {
    const n = Number.parseInt(e.target.value, 10);
    setAsset({ ...asset, [key]: Number.isFinite(n) ? n : 0 });
  };

  const save = useOneShot(async () => {
    if (asset.hostname === '' || asset.mac_address === '') {
      toast.error('호스트명과 MAC 주소는 필수입니다.');
      return;
    }
    const record = sentAsset(asset);
    try {
      let response: Response;
      if (editing) {
        response = await apiRequest(`/api/plugins/pcinfo/${encodeURIComponent(record.id)}/label`, 'PUT', record);
      } else {
        const { id, ...rest } = record;
        response = await apiRequest('/api/plugins/pcinfo/report', 'POST', id === '' ? rest : record);
      }
      if (!response.ok) {
        toast.error(`${editing ? '수정 실패: ' : '등록 실패: '}${await failureText(response)}`);
        return;
      }
      toast.success(editing ? '정보가 수정되었습니다.' : '자산이 등록되었습니다.');
      onClose();
      onSaved();
    } catch (err) {
      toast.error(connectionError(err));
    }
  });

  const text = (label: string, key: TextKey, placeholder?: string, locked = false) => (
    <label className="form-group plugin-field">
      <span className="form-label">{label}</span>
      <input className="form-input" value={String(asset[key] ?? '')} placeholder={placeholder} readOnly={locked} disabled={locked} onChange={set(key)} />
    </label>
  );
  const number = (label: string, key: 'grade' | 'class_num') => (
    <label className="form-group plugin-field">
      <span className="form-label">{label}</span>
      <input className="form-input" inputMode="numeric" value={asset[key] ? String(asset[key]) : ''} onChange={setNumber(key)} />
    </label>
  );

  return (
    <PluginDialog title={editing ? '자산 정보 수정' : '새 자산 등록'} onClose={onClose} className="pc-form">
      <form className="ui-stack plugin-form" onSubmit={save.submit} noValidate>
        <fieldset className="ui-fieldset pc-group">
          <legend>👤 담당자 정보</legend>
          {text('교사 성함', 'user_name')}
          {text('소속 부서', 'department')}
          {number('담당 학년', 'grade')}
          {number('담당 반', 'class_num')}
          {text('담당 관리자 (Coordinators)', 'coordinators', '예: 김민수, 이영희 (쉼표로 구분)')}
        </fieldset>
        <fieldset className="ui-fieldset pc-group">
          <legend>📠 연결 장치 정보</legend>
          {text('프린터 모델명', 'printers', '예: HP LaserJet Pro M404 (쉼표로 구분)')}
          {text('모니터 정보 (인치)', 'monitors', '예: 27인치 모니터 (쉼표로 구분)')}
        </fieldset>
        <fieldset className="ui-fieldset pc-group">
          <legend>💻 기기 정보</legend>
          {text('호스트명 *', 'hostname')}
          {text('IP 주소', 'ip_address')}
          {text('MAC 주소 *', 'mac_address', undefined, editing)}
          {text('CPU', 'cpu')}
          {text('메모리 (RAM)', 'ram', '예: 16 GB')}
        </fieldset>
        {text('설치 위치', 'location')}
        {text('관리 라벨', 'label')}
        <div className="ui-dialog-actions plugin-dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary" disabled={save.running}>
            {editing ? '수정 완료' : '등록 완료'}
          </button>
        </div>
      </form>
    </PluginDialog>
  );
}
