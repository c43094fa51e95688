import { useCallback, useEffect, useState } from 'react';
import { toast } from 'sonner';
import { apiFetch } from '../session/api';
import { localDate } from '../ui/localDates';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { readList } from './pluginFetch';
import './plugins.css';

interface Session {
  id: string | number;
  title: string;
  target_grade: number;
  status: string;
  created_at?: string;
}

const kPath = '/api/plugins/classmgmt/sessions';
const kGrades = [1, 2, 3, 4, 5, 6];

function statusView(status: string): { text: string; className: string } {
  if (status === 'collecting') return { text: '요청 수집 중', className: '' };
  if (status === 'completed') return { text: '배정 완료', className: 'plugin-status-active' };
  return { text: '분석 중', className: 'plugin-status-warning' };
}

export function ClassAssignmentPage() {
  const [sessions, setSessions] = useState<Session[]>([]);
  const [creating, setCreating] = useState(false);
  const [title, setTitle] = useState('');
  const [grade, setGrade] = useState(1);

  const load = useCallback(async () => {
    try {
      const response = await apiFetch(kPath, { method: 'GET' });
      if (!response.ok) throw new Error(`status ${response.status}`);
      setSessions(await readList<Session>(response));
    } catch (err) {
      console.error('Failed to load class-assignment sessions:', err);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const create = useOneShot(async () => {
    if (title === '') {
      toast.error('제목을 입력해주세요.');
      return;
    }
    try {
      const response = await apiFetch(kPath, { method: 'POST', body: JSON.stringify({ title, target_grade: grade }) });
      if (!response.ok) return;
      toast.success('반편성 세션이 생성되었습니다.');
      setCreating(false);
      setTitle('');
      void load();
    } catch {
      toast.error('생성 실패');
    }
  });

  // One run at a time across every row.
  const runAi = useOneShot(async (session: Session) => {
    try {
      const response = await apiFetch(`${kPath}/${encodeURIComponent(String(session.id))}/auto-assign`, { method: 'POST' });
      if (!response.ok) return;
      const reply = await response.json().catch(() => null);
      const suggestion = reply && typeof reply === 'object' ? (reply as { suggestion?: unknown }).suggestion : undefined;
      toast.success('AI 시뮬레이션 완료!');
      window.alert(`AI 분석 결과:\n${typeof suggestion === 'string' ? suggestion : ''}`);
    } catch {
      toast.error('시뮬레이션 중 오류 발생');
    }
  });
  const running = runAi.running;

  return (
    <div className="ui-stack plugin-page">
      <div className="ui-page-head plugin-page-head">
        <div>
          <h2 className="ui-heading">반편성 세션 목록</h2>
          <p className="ui-page-lead plugin-page-lead">새 학기 반편성을 위한 데이터를 관리하고 AI 배정을 실행합니다.</p>
        </div>
        <button type="button" className="btn-primary" onClick={() => setCreating(true)}>
          새 세션 생성
        </button>
      </div>
      <table className="ui-table plugin-table">
        <thead>
          <tr>
            <th>세션 명칭</th>
            <th>대상 학년</th>
            <th>상태</th>
            <th>생성일</th>
            <th>관리</th>
          </tr>
        </thead>
        <tbody>
          {sessions.length === 0 ? (
            <tr>
              <td colSpan={5} className="ui-empty-cell">
                등록된 반편성 세션이 없습니다.
              </td>
            </tr>
          ) : (
            sessions.map((s) => {
              const status = statusView(s.status);
              return (
                <tr key={s.id}>
                  <td>{s.title}</td>
                  <td>{s.target_grade}학년</td>
                  <td className={status.className}>{status.text}</td>
                  <td>{localDate(s.created_at)}</td>
                  <td>
                    <button type="button" className="btn-secondary btn-small plugin-small-btn" disabled={running} onClick={() => void runAi.run(s)}>
                      {running ? '분석 중...' : 'AI 배정 실행'}
                    </button>
                  </td>
                </tr>
              );
            })
          )}
        </tbody>
      </table>
      <section className="plugin-guide">
        <h3>지능형 반편성 가이드</h3>
        <ul>
          <li>세션을 생성하면 학부모용 앱에서 해당 학년 학생들의 반편성 요청 사항을 입력받을 수 있습니다.</li>
          <li>성적 균형, 남녀 비율, 학부모 요청(특정 학생과 분리/배정 등)을 AI가 종합 분석합니다.</li>
          <li>[AI 배정 실행] 버튼을 누르면 Ollama 모델이 수천 가지 조합 중 최적의 안을 제안합니다.</li>
        </ul>
      </section>
      {creating && (
        <PluginDialog title="새 반편성 세션 생성" onClose={() => setCreating(false)}>
          <form className="ui-stack plugin-form" onSubmit={create.submit} noValidate>
            <label className="form-group plugin-field">
              <span className="form-label">세션 제목</span>
              <input
                className="form-input"
                autoFocus
                placeholder="예: 2026학년도 신입생 반편성"
                value={title}
                onChange={(e) => setTitle(e.target.value)}
              />
            </label>
            <label className="form-group plugin-field">
              <span className="form-label">대상 학년</span>
              <select className="form-input" value={grade} onChange={(e) => setGrade(Number(e.target.value))}>
                {kGrades.map((g) => (
                  <option key={g} value={g}>
                    {g}학년
                  </option>
                ))}
              </select>
            </label>
            <div className="ui-dialog-actions plugin-dialog-buttons">
              <button type="button" className="btn-secondary" onClick={() => setCreating(false)}>
                취소
              </button>
              <button type="submit" className="btn-primary" disabled={create.running}>
                생성하기
              </button>
            </div>
          </form>
        </PluginDialog>
      )}
    </div>
  );
}
