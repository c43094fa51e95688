import { useState } from 'react';
import { toast } from 'sonner';
import { localDate } from '../ui/localDates';
import { useOneShot } from '../ui/useOneShot';
import { plusDays } from './localTime';
import { PluginDialog } from './PluginDialog';
import { pluginFetch } from './pluginFetch';
import { usePluginList } from './usePluginList';
import './plugins.css';

interface StudentAlert {
  id: string | number;
  title: string;
  content: string;
  category: string;
  created_at?: string;
  is_active?: boolean;
}

const kPath = '/api/plugins/studentalert';
const kDeleteToastMs = 5000;

// Every alert is shown to students until the same time on the next local calendar day.
export function alertExpiry(now: Date): string {
  return plusDays(now, 1).toISOString();
}

export function StudentAlertsPage() {
  const { items: alerts, loading, reload: load } = usePluginList<StudentAlert>(kPath, 'student alerts');
  const [writing, setWriting] = useState(false);
  const [title, setTitle] = useState('');
  const [content, setContent] = useState('');
  const [category, setCategory] = useState('general');

  const reset = () => {
    setTitle('');
    setContent('');
    setCategory('general');
  };
  const close = () => {
    setWriting(false);
    reset();
  };

  const send = useOneShot(async () => {
    if (title.trim() === '') {
      toast.warning('제목을 입력하세요');
      return;
    }
    try {
      const response = await pluginFetch(kPath, 'POST', { title, content, category, expires_at: alertExpiry(new Date()) });
      if (!response.ok) {
        toast.error('알림 발송에 실패했습니다.');
        return;
      }
      toast.success('알림이 발송되었습니다.');
      close();
      void load();
    } catch {
      toast.error('서버에 연결할 수 없습니다.');
    }
  });

  const remove = useOneShot(async (alert: StudentAlert) => {
    try {
      const response = await pluginFetch(`${kPath}/${encodeURIComponent(String(alert.id))}`, 'DELETE');
      if (!response.ok) return;
      toast.success('삭제되었습니다.');
      void load();
    } catch (err) {
      console.error('Failed to delete a student alert:', err);
    }
  });

  const askRemove = (alert: StudentAlert) => {
    toast('알림을 삭제하시겠습니까?', {
      duration: kDeleteToastMs,
      action: { label: '삭제', onClick: () => void remove.run(alert) },
    });
  };

  return (
    <div className="ui-stack plugin-page">
      <div className="ui-page-head plugin-page-head">
        <h2 className="ui-heading">
          <i className="fi fi-rr-bell" aria-hidden="true" /> 전체 학생 알림망
        </h2>
        <button type="button" className="btn-primary" onClick={() => setWriting(true)}>
          + 긴급/공지 알림톡 발송
        </button>
      </div>
      {loading ? (
        <p className="empty-state plugin-empty">
          <span className="spinner dark" aria-hidden="true" /> 로딩 중...
        </p>
      ) : alerts.length === 0 ? (
        <p className="empty-state plugin-empty">발송된 앱 푸시 알림 내역이 없습니다.</p>
      ) : (
        <ul className="ui-plain-list plugin-grid">
          {alerts.map((a) => (
            <li key={a.id} className="ui-panel ui-stack plugin-card">
              <div className="ui-row plugin-card-badges">
                <span className={`plugin-category${a.category === 'safety' ? ' plugin-category-safety' : ''}`}>
                  {String(a.category ?? '').toUpperCase()}
                </span>
                <span className="plugin-card-date">{localDate(a.created_at)}</span>
              </div>
              <h3>{a.title}</h3>
              <p className="plugin-card-content">{a.content}</p>
              <div className="plugin-card-foot">
                {a.is_active ? (
                  <span className="plugin-status-active">활성 (학생웹 노출중)</span>
                ) : (
                  <span className="plugin-status-closed">마감됨</span>
                )}
                <button type="button" className="btn-secondary btn-small plugin-small-btn" onClick={() => askRemove(a)}>
                  삭제
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
      {writing && (
        <PluginDialog title="알림톡 발송" onClose={close}>
          <form className="ui-stack plugin-form" onSubmit={send.submit} noValidate>
            <label className="form-group plugin-field">
              <span className="form-label">알림 제목</span>
              <input
                className="form-input"
                autoFocus
                placeholder="예: 하교 시간 폭우 주의"
                value={title}
                onChange={(e) => setTitle(e.target.value)}
              />
            </label>
            <label className="form-group plugin-field">
              <span className="form-label">상세 내용</span>
              <textarea
                className="form-input"
                rows={3}
                placeholder="상세 알림 내용을 입력하세요"
                value={content}
                onChange={(e) => setContent(e.target.value)}
              />
            </label>
            <label className="form-group plugin-field">
              <span className="form-label">분류</span>
              <select className="form-input" value={category} onChange={(e) => setCategory(e.target.value)}>
                <option value="general">일반 (general)</option>
                <option value="safety">안전 (safety)</option>
                <option value="event">행사 (event)</option>
              </select>
            </label>
            <div className="ui-dialog-actions plugin-dialog-buttons">
              <button type="button" className="btn-secondary" onClick={close}>
                취소
              </button>
              <button type="submit" className="btn-primary" disabled={send.running}>
                발송
              </button>
            </div>
          </form>
        </PluginDialog>
      )}
    </div>
  );
}
