import { pageTitle } from './pages';
import type { UserRecord } from '../ui/user';

export interface HeaderProps {
  pageId: string;
  user: UserRecord;
  isPersonal: boolean;
  clipboardMode: boolean;
  onToggleClipboard(): void;
}

function todayInKorean(): string {
  return new Date().toLocaleDateString('ko-KR', { year: 'numeric', month: 'long', day: 'numeric', weekday: 'long' });
}

export function Header({ pageId, user, isPersonal, clipboardMode, onToggleClipboard }: HeaderProps) {
  if (pageId === 'dashboard') {
    return (
      <header className="main-header">
        <div className="main-header-greeting">
          <span className="main-header-hello">
            안녕하세요, {user.name || '선생님'} <span aria-hidden="true">👋</span>
          </span>
          <span className="main-header-separator">|</span>
          <span className="main-header-context">
            {isPersonal ? '개인용' : user.school || '학교'}
            {' · '}
            {todayInKorean()}
          </span>
        </div>
      </header>
    );
  }
  return (
    <header className="main-header">
      <h1 className="main-header-title">{pageTitle(pageId)}</h1>
      {pageId === 'liferecord' && (
        <button
          type="button"
          className={`main-header-clipboard btn-secondary btn-small${clipboardMode ? ' on' : ''}`}
          aria-pressed={clipboardMode}
          onClick={onToggleClipboard}
        >
          📋 나이스 클립보드 {clipboardMode ? 'ON' : 'OFF'}
        </button>
      )}
    </header>
  );
}
