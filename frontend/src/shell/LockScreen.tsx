// The overlay that asks for the sign-in password again: after a time without input, and before a
// student-information page when the last check has run out.
import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { trapTab, useModalLayer } from '../ui/modalLayer';
import { usePasswordRecheck } from '../ui/usePasswordRecheck';
import type { UserRecord } from '../ui/user';
import './lockScreen.css';

export interface LockScreenProps {
  user: UserRecord;
  title: string;
  message: string;
  onVerified(): void;
  onLogout(): void;
}

export const kIdleLockTitle = '화면이 잠겼습니다';
export const kAccessCheckTitle = '학생정보 접근 확인';
export const kAccessCheckMessage = '학생 정보 메뉴를 열려면 로그인 비밀번호를 한 번 더 입력해 주세요.';

export function idleLockMessage(minutes: number): string {
  return `${minutes}분 동안 작업이 없어 다시 인증해야 합니다.`;
}

const kTexts = { refused: '인증에 실패했습니다.', failed: '인증 중 오류가 발생했습니다.' };

export function LockScreen({ user, title, message, onVerified, onLogout }: LockScreenProps) {
  const { password, setPassword, error, checking, submit, clear } = usePasswordRecheck(user, kTexts, onVerified);
  const overlay = useRef<HTMLDivElement>(null);
  useModalLayer(overlay);

  // A new title or message is a new question: the field and the error line start empty.
  useEffect(() => clear(), [title, message]);

  // Straight under the body, so that it lies above everything the page shows, toasts included.
  return createPortal(
    <div
      ref={overlay}
      className="lock-overlay ui-backdrop"
      role="dialog"
      aria-modal="true"
      aria-labelledby="lock-title"
      onKeyDown={trapTab}
      onMouseDown={(e) => {
        // A click beside the card keeps the focus in it.
        if (e.target === e.currentTarget) e.preventDefault();
      }}
    >
      <form className="lock-card dialog-card" onSubmit={submit} noValidate>
        <i className="fi fi-rr-lock lock-icon" aria-hidden="true" />
        <h2 id="lock-title" className="lock-title">
          {title}
        </h2>
        <p className="lock-message">{message}</p>
        <div className="lock-field form-group">
          <label className="form-label" htmlFor="lock-password">
            로그인 비밀번호
          </label>
          <input
            id="lock-password"
            className="form-input"
            type="password"
            autoComplete="current-password"
            autoFocus
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <p className="lock-error" role="alert">
            {error}
          </p>
        </div>
        <div className="lock-buttons ui-row">
          <button type="button" className="btn-secondary" onClick={onLogout}>
            로그아웃
          </button>
          <button type="submit" className="btn-primary" disabled={checking}>
            {checking ? '확인 중...' : '잠금 해제'}
          </button>
        </div>
      </form>
    </div>,
    document.body,
  );
}
