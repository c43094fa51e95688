import { useState } from 'react';
import { toast } from 'sonner';
import { localDate } from '../ui/localDates';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { pluginFetch } from './pluginFetch';
import { usePluginList } from './usePluginList';
import './plugins.css';

interface HomeLetter {
  id: string | number;
  type: string;
  title: string;
  content: string;
  is_required?: boolean;
  created_at?: string;
}

const kPath = '/api/plugins/gatong';
const kSendFailed = '발송 실패';

const typeBadge = (type: string) => (type === 'notice' ? '공지' : type === 'survey' ? '설문' : '통신문');

export function HomeLettersPage() {
  const { items: letters, firstLoad: loading, reload: load } = usePluginList<HomeLetter>(kPath, 'home letters');
  const [writing, setWriting] = useState(false);
  const [type, setType] = useState('notice');
  const [title, setTitle] = useState('');
  const [content, setContent] = useState('');
  const [required, setRequired] = useState(false);

  const send = useOneShot(async () => {
    try {
      const response = await pluginFetch(kPath, 'POST', { title, content, type, is_required: required, targets: [] });
      if (!response.ok) {
        toast.error(kSendFailed);
        return;
      }
      setWriting(false);
      setTitle('');
      setContent('');
      void load();
    } catch (err) {
      console.error('Failed to send a home letter:', err);
    }
  });

  return (
    <div className="ui-stack plugin-page">
      <div className="ui-page-head plugin-page-head">
        <h2 className="ui-heading">발송 내역</h2>
        <button type="button" className="btn-primary" onClick={() => setWriting(true)}>
          + 새 가정통신문 작성
        </button>
      </div>
      {loading ? (
        <p className="empty-state plugin-empty">로딩 중...</p>
      ) : letters.length === 0 ? (
        <p className="empty-state plugin-empty">발송된 가정통신문이 없습니다.</p>
      ) : (
        <ul className="ui-stack ui-plain-list plugin-cards">
          {letters.map((letter) => (
            <li key={letter.id} className="ui-panel ui-stack plugin-card">
              <div className="ui-row plugin-card-badges">
                <span className="ui-badge plugin-badge">{typeBadge(letter.type)}</span>
                {letter.is_required && <span className="ui-badge plugin-badge is-danger plugin-badge-danger">제출 필수</span>}
                <span className="plugin-card-date">{localDate(letter.created_at)}</span>
              </div>
              <h3>{letter.title}</h3>
              <p className="plugin-card-content">{letter.content}</p>
            </li>
          ))}
        </ul>
      )}
      {writing && (
        <PluginDialog title="새 가정통신문 작성" onClose={() => setWriting(false)}>
          <form className="ui-stack plugin-form" onSubmit={send.submit}>
            <label className="form-group plugin-field">
              <span className="form-label">유형</span>
              <select className="form-input" value={type} onChange={(e) => setType(e.target.value)}>
                <option value="notice">일반 공지</option>
                <option value="survey">설문조사</option>
                <option value="consent">동의서</option>
              </select>
            </label>
            <label className="form-group plugin-field">
              <span className="form-label">제목</span>
              <input className="form-input" required autoFocus value={title} onChange={(e) => setTitle(e.target.value)} />
            </label>
            <label className="form-group plugin-field">
              <span className="form-label">내용</span>
              <textarea className="form-input" required rows={5} value={content} onChange={(e) => setContent(e.target.value)} />
            </label>
            <label className="plugin-check">
              <input type="checkbox" checked={required} onChange={(e) => setRequired(e.target.checked)} />
              <span>학부모/학생 응답 필수</span>
            </label>
            <div className="ui-dialog-actions plugin-dialog-buttons">
              <button type="button" className="btn-secondary" onClick={() => setWriting(false)}>
                취소
              </button>
              <button type="submit" className="btn-primary" disabled={send.running}>
                발송하기
              </button>
            </div>
          </form>
        </PluginDialog>
      )}
    </div>
  );
}
