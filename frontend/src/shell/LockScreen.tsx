import type { UserRecord } from './user';

export interface LockScreenProps {
  user: UserRecord;
  title: string;
  message: string;
  onVerified(): void;
  onLogout(): void;
  // Closes the check without opening the page.
  onDismiss?(): void;
}

// Stand-in for the password check: it shows why the check is asked and offers logging out.
export function LockScreen({ title, message, onLogout, onDismiss }: LockScreenProps) {
  return (
    <div className="lock-overlay" role="dialog" aria-modal="true" aria-labelledby="lock-title">
      <div className="lock-card">
        <i className="fi fi-rr-lock lock-icon" aria-hidden="true" />
        <h2 id="lock-title" className="lock-title">
          {title}
        </h2>
        <p className="lock-message">{message}</p>
        <div className="lock-buttons">
          <button type="button" className="btn-secondary" onClick={onLogout}>
            로그아웃
          </button>
          {onDismiss && (
            <button type="button" className="btn-primary" onClick={onDismiss}>
              닫기
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
