export interface QuotaDialogProps {
  open: boolean;
  onClose(): void;
  onSwitchToLocal(): void;
}

// Shown when the cloud AI refused a request for its quota; offers to go on with the local models.
export function QuotaDialog({ open, onClose, onSwitchToLocal }: QuotaDialogProps) {
  if (!open) return null;
  return (
    <div className="dialog-backdrop" onClick={onClose}>
      <div
        className="dialog-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="quota-dialog-title"
        onClick={(e) => e.stopPropagation()}
      >
        <button type="button" className="dialog-close" aria-label="닫기" onClick={onClose}>
          ✕
        </button>
        <h2 id="quota-dialog-title">클라우드 AI 사용량 초과</h2>
        <p>클라우드 AI 사용 한도를 초과했습니다. PC의 로컬 AI 모델로 계속할 수 있습니다.</p>
        <div className="dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>
            닫기
          </button>
          <button
            type="button"
            className="btn-primary"
            onClick={() => {
              onSwitchToLocal();
              onClose();
            }}
          >
            로컬 AI로 계속하기
          </button>
        </div>
      </div>
    </div>
  );
}
