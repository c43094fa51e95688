import { Dialog } from '../ui/Dialog';
import './personalScreens.css';
import './profileFields.css';

export interface Announcement {
  id: number;
  level?: string;
  pinned?: boolean;
  category?: string;
  title?: string;
  body?: string;
  created_at?: string;
  updated_at?: string;
}

export interface AnnouncementsDialogProps {
  open: boolean;
  // Shown after a sign-in: the focus then goes to the page's heading when it closes.
  openedByItself?: boolean;
  announcements: Announcement[];
  onClose(): void;
  onDontShowAgain(): void;
}

const kLevels: Record<string, { label: string; icon: string }> = {
  info: { label: '안내', icon: 'fi fi-rr-info' },
  warning: { label: '주의', icon: 'fi fi-rr-triangle-warning' },
  critical: { label: '중요', icon: 'fi fi-rr-exclamation' },
};

function levelOf(a: Announcement): string {
  return a.level && Object.prototype.hasOwnProperty.call(kLevels, a.level) ? a.level : 'info';
}

function koreanDate(text: string | undefined): string {
  const d = new Date(text ?? '');
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString('ko-KR');
}

// The administrative web service's announcements. Titles and bodies are text, never markup.
export function AnnouncementsDialog({ open, openedByItself = false, announcements, onClose, onDontShowAgain }: AnnouncementsDialogProps) {
  if (!open) return null;
  return (
    <Dialog
      title={
        <>
          <i className="fi fi-rr-megaphone" aria-hidden="true" /> 공지사항
        </>
      }
      onClose={onClose}
      openedByItself={openedByItself}
      className="ann-dialog"
      backdropClassName="ann-backdrop"
      headClassName="ann-head"
      closeClassName="ann-close"
      closeMark={<i className="fi fi-rr-cross-small" aria-hidden="true" />}
      closeOnBackdrop
    >
      <div className="ann-list">
        {announcements.length === 0 && <p className="ann-empty">표시할 공지사항이 없습니다.</p>}
        {announcements.map((a) => {
          const level = levelOf(a);
          return (
            <article key={a.id} className={`ann-card ${level}`}>
              <div className="ann-meta">
                <span className="ann-level">
                  <i className={kLevels[level].icon} aria-hidden="true" /> {kLevels[level].label}
                </span>
                {a.pinned && <span>📌 고정</span>}
                {a.category && <span className="ann-category">{a.category}</span>}
                <span className="ann-date">{koreanDate(a.created_at)}</span>
              </div>
              <h3 className="ann-title">{a.title}</h3>
              <p className="ann-body">{a.body}</p>
            </article>
          );
        })}
      </div>
      <footer className="ann-foot ui-dialog-actions">
        {announcements.length > 0 && (
          <button type="button" className="btn-secondary" onClick={onDontShowAgain}>
            다시 보지 않기
          </button>
        )}
        <button type="button" className="btn-primary" data-autofocus onClick={onClose}>
          확인
        </button>
      </footer>
    </Dialog>
  );
}
