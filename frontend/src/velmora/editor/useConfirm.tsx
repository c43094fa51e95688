import { useCallback, useRef, useState, type ReactNode } from 'react';
import { ModalFrame } from './ModalFrame';

export type Confirm = (message: string) => Promise<boolean>;

// The page's own confirmation ("확인창"): ask() answers true for "확인", false for "취소" or Escape.
export function useConfirm(): { confirm: Confirm; dialog: ReactNode } {
  const [message, setMessage] = useState<string | null>(null);
  const answer = useRef<((ok: boolean) => void) | null>(null);

  const confirm = useCallback<Confirm>((text) => {
    answer.current?.(false);
    setMessage(text);
    return new Promise<boolean>((resolve) => {
      answer.current = resolve;
    });
  }, []);

  const close = (ok: boolean) => {
    const resolve = answer.current;
    answer.current = null;
    setMessage(null);
    resolve?.(ok);
  };

  const dialog =
    message === null ? null : (
      <ModalFrame title="확인창" onClose={() => close(false)} className="vm-confirm">
        <p className="vm-confirm-text">{message}</p>
        <div className="dialog-buttons">
          <button type="button" className="btn-secondary vm-button" onClick={() => close(false)}>
            취소
          </button>
          <button type="button" className="btn-primary vm-button" data-autofocus onClick={() => close(true)}>
            확인
          </button>
        </div>
      </ModalFrame>
    );
  return { confirm, dialog };
}
