import { useCallback, useRef, useState, type ReactNode } from 'react';
import { Dialog } from '../../ui/Dialog';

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
      <Dialog title="확인창" onClose={() => close(false)} className="vm-dialog vm-confirm" closeMark={null}>
        <p className="vm-confirm-text ui-page-lead">{message}</p>
        <div className="ui-dialog-actions">
          <button type="button" className="btn-secondary btn-small vm-button" onClick={() => close(false)}>
            취소
          </button>
          <button type="button" className="btn-primary btn-small vm-button" data-autofocus onClick={() => close(true)}>
            확인
          </button>
        </div>
      </Dialog>
    );
  return { confirm, dialog };
}
