import { Dialog } from '../ui/Dialog';

export interface AutoFillDoneDialogProps {
  saving: boolean;
  onClose(): void;
  onSave(): void;
}

// Shown once the whole form is written: save the filled copy now, or go on editing.
export function AutoFillDoneDialog({ saving, onClose, onSave }: AutoFillDoneDialogProps) {
  return (
    <Dialog title="전체 양식 작성 완료!" onClose={onClose} className="hwpfill-dialog" backdropClassName="hwpfill-overlay" overWindow>
      <p>AI가 문서 맥락에 맞춰 모든 빈칸을 성공적으로 작성했습니다.</p>
      <p>
        <strong>이제 채워진 양식으로 새 파일을 저장하시겠습니까?</strong>
      </p>
      <div className="hwpfill-dialog-actions ui-dialog-actions">
        <button type="button" className="hwpfill-btn btn-secondary btn-small" onClick={onClose}>
          조금 더 수정하기
        </button>
        <button type="button" className="hwpfill-btn hwpfill-btn-primary btn-primary btn-small" onClick={onSave} disabled={saving}>
          {saving ? '저장 중...' : '새 파일로 저장'}
        </button>
      </div>
    </Dialog>
  );
}
