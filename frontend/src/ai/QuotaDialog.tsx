// Shown when the back end reports that the day's cloud AI quota is used up. Neither choice changes
// the routing: a stream has already moved to a local model, a blocking call has already failed.
import type { CSSProperties, ReactNode } from 'react';
import { toast } from 'sonner';

export interface QuotaDialogProps {
  open: boolean;
  onClose(): void;
  onSwitchToLocal(): void;
}

export const kQuotaTitle = '일일 할당량/예산 초과';
export const kQuotaBody =
  '오늘 제공된 클라우드 AI 할당량/예산이 모두 소진되었습니다. 계속해서 작업을 진행하려면 아래 옵션 중 하나를 선택해 주세요.';
export const kLocalChoiceLabel = '로컬 AI(Ollama)로 계속 진행';
export const kLocalChoiceDesc = 'PC에 설치된 로컬 AI 모델을 사용해 작업을 이어갑니다.';
export const kStopChoiceLabel = '작업 중단';
export const kStopChoiceDesc = '현재 AI 생성을 중단하고 나중에 다시 시도합니다.';
export const kStoppedNotice = '작업이 중단되었습니다. 작업 내용은 로컬에 자동 보관됩니다.';

const backdrop: CSSProperties = {
  position: 'fixed',
  inset: 0,
  background: 'rgba(15, 23, 42, 0.55)',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  zIndex: 1000,
};
const card: CSSProperties = {
  background: '#fff',
  borderRadius: 12,
  width: 440,
  maxWidth: 'calc(100vw - 32px)',
  boxShadow: '0 20px 40px rgba(0, 0, 0, 0.25)',
  overflow: 'hidden',
};
const choice: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  gap: 12,
  width: '100%',
  padding: '12px 14px',
  border: '1px solid #e2e8f0',
  borderRadius: 10,
  background: '#fff',
  textAlign: 'left',
  cursor: 'pointer',
};

function Choice(props: { icon: string; color: string; label: string; desc: string; onClick(): void }): ReactNode {
  return (
    <button type="button" style={choice} onClick={props.onClick}>
      <i className={props.icon} style={{ color: props.color, fontSize: 22 }} aria-hidden="true" />
      <span style={{ display: 'flex', flexDirection: 'column', gap: 2 }}>
        <strong>{props.label}</strong>
        <span style={{ fontSize: 13, color: '#64748b' }}>{props.desc}</span>
      </span>
    </button>
  );
}

export function QuotaDialog({ open, onClose, onSwitchToLocal }: QuotaDialogProps) {
  if (!open) return null;
  return (
    <div style={backdrop} data-testid="quota-backdrop" onClick={onClose}>
      <div
        style={card}
        role="dialog"
        aria-modal="true"
        aria-labelledby="quota-dialog-title"
        onClick={(e) => e.stopPropagation()}
      >
        <header style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '18px 20px 8px' }}>
          <i className="fi fi-rr-exclamation" style={{ color: '#dc2626', fontSize: 22 }} aria-hidden="true" />
          <h2 id="quota-dialog-title" style={{ margin: 0, fontSize: 18 }}>
            {kQuotaTitle}
          </h2>
        </header>
        <div style={{ padding: '8px 20px 16px', display: 'flex', flexDirection: 'column', gap: 10 }}>
          <p style={{ margin: '0 0 6px', lineHeight: 1.5 }}>{kQuotaBody}</p>
          <Choice
            icon="fi fi-rr-computer"
            color="#16a34a"
            label={kLocalChoiceLabel}
            desc={kLocalChoiceDesc}
            onClick={() => {
              onSwitchToLocal();
              onClose();
            }}
          />
          <Choice
            icon="fi fi-rr-ban"
            color="#94a3b8"
            label={kStopChoiceLabel}
            desc={kStopChoiceDesc}
            onClick={() => {
              toast.info(kStoppedNotice);
              onClose();
            }}
          />
        </div>
        <footer style={{ display: 'flex', justifyContent: 'flex-end', padding: '10px 20px 16px' }}>
          <button type="button" onClick={onClose}>
            닫기
          </button>
        </footer>
      </div>
    </div>
  );
}

export const kSwitchedToLocalNotice =
  '로컬 AI 사용 모드로 전환되었습니다. 이후 생성 작업은 PC의 로컬 Ollama 모델을 활용합니다.';

// The root's switch-to-local handler.
export function notifySwitchedToLocal(): void {
  toast.success(kSwitchedToLocalNotice);
}
