// The auto-fill page's two layers over the window: the wait while AI writes every field, and the
// offer to save once it has.
import { useRef } from 'react';
import { createPortal } from 'react-dom';
import { trapTab, useModalLayer } from '../ui/modalLayer';

export function Spinner() {
  return <span className="spinner dark hwpfill-spinner" aria-hidden="true" />;
}

export function FillingOverlay() {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer);
  return createPortal(
    <div ref={layer} className="hwpfill-overlay ui-backdrop" role="alertdialog" aria-busy="true" tabIndex={-1}>
      <Spinner />
      <strong>AI가 전체 내용을 작성 중입니다...</strong>
      <span>항목이 많을 경우 잠시 시간이 소요될 수 있습니다. 창을 닫지 마세요.</span>
    </div>,
    document.body,
  );
}

export function DoneDialog({ saving, onClose, onSave }: { saving: boolean; onClose(): void; onSave(): void }) {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer);
  return createPortal(
    <div ref={layer} className="hwpfill-overlay ui-backdrop" role="dialog" aria-modal="true" aria-labelledby="hwpfill-done-title" onKeyDown={trapTab}>
      <div className="hwpfill-dialog ui-dialog">
        <h3 id="hwpfill-done-title" className="ui-heading">전체 양식 작성 완료!</h3>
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
      </div>
    </div>,
    document.body,
  );
}
