// Shown when the back end reports that the day's cloud AI quota is used up. Neither choice changes
// the routing: a stream has already moved to a local model, a blocking call has already failed.
import type { ReactNode } from 'react';
import { toast } from 'sonner';
import { Dialog } from '../ui/Dialog';
import './quota.css';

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

function Choice(props: { icon: string; tone: string; label: string; desc: string; onClick(): void }): ReactNode {
  return (
    <button type="button" className="quota-choice" onClick={props.onClick}>
      <i className={`${props.icon} quota-choice-icon ${props.tone}`} aria-hidden="true" />
      <span className="quota-choice-text">
        <strong>{props.label}</strong>
        <span className="quota-choice-desc">{props.desc}</span>
      </span>
    </button>
  );
}

export function QuotaDialog({ open, onClose, onSwitchToLocal }: QuotaDialogProps) {
  if (!open) return null;
  return (
    <Dialog
      title={
        <>
          <i className="fi fi-rr-exclamation quota-title-icon" aria-hidden="true" /> {kQuotaTitle}
        </>
      }
      onClose={onClose}
      className="quota-dialog"
      backdropClassName="quota-backdrop"
      closeMark={null}
      closeOnBackdrop
      // It opens on the back end's word, over whatever holds the window (a busy layer included).
      overWindow
      openedByItself
    >
      <p className="quota-body">{kQuotaBody}</p>
      <Choice
        icon="fi fi-rr-computer"
        tone="is-local"
        label={kLocalChoiceLabel}
        desc={kLocalChoiceDesc}
        onClick={() => {
          onSwitchToLocal();
          onClose();
        }}
      />
      <Choice
        icon="fi fi-rr-ban"
        tone="is-stop"
        label={kStopChoiceLabel}
        desc={kStopChoiceDesc}
        onClick={() => {
          toast.info(kStoppedNotice);
          onClose();
        }}
      />
      <div className="ui-dialog-actions">
        <button type="button" className="btn-secondary" data-autofocus onClick={onClose}>
          닫기
        </button>
      </div>
    </Dialog>
  );
}

export const kSwitchedToLocalNotice =
  '로컬 AI 사용 모드로 전환되었습니다. 이후 생성 작업은 PC의 로컬 Ollama 모델을 활용합니다.';

// The root's switch-to-local handler.
export function notifySwitchedToLocal(): void {
  toast.success(kSwitchedToLocalNotice);
}
