import { useState } from 'react';
import { toast } from 'sonner';
import { localDate } from '../ui/localDates';
import { useOneShot } from '../ui/useOneShot';
import { PluginDialog } from './PluginDialog';
import { apiRequest } from './pluginFetch';
import { usePluginList } from './usePluginList';
import './plugins.css';

interface ReceivedHandover {
  id: string | number;
  task_name: string;
  from_user_id?: string;
  is_confirmed?: boolean;
  created_at?: string;
}

const kPath = '/api/plugins/schooladmin/handovers';

export interface HandoverPageProps {
  role?: string;
}

export function HandoverPage({ role }: HandoverPageProps) {
  const [tab, setTab] = useState<'handover' | 'evaluation'>('handover');
  return (
    <div className="ui-stack plugin-page">
      <div className="ui-page-head plugin-page-head">
        <h2 className="ui-heading">
          <i className="fi fi-rr-briefcase" aria-hidden="true" /> 행정 및 인사 관리
        </h2>
      </div>
      <div className="ui-tabs plugin-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'handover'} onClick={() => setTab('handover')}>
          업무 인수인계
        </button>
        <button type="button" role="tab" aria-selected={tab === 'evaluation'} onClick={() => setTab('evaluation')}>
          다면평가 관리
        </button>
      </div>
      {/* Mounted afresh each time its tab shows, so the received list is read again. */}
      {tab === 'handover' ? <HandoverTab /> : <EvaluationTab isAdmin={role === 'admin'} />}
    </div>
  );
}

function HandoverTab() {
  const { items, reload } = usePluginList<ReceivedHandover>(`${kPath}/received`, 'received handovers', apiRequest);
  const [writing, setWriting] = useState(false);

  const confirm = useOneShot(async (h: ReceivedHandover) => {
    try {
      const response = await apiRequest(`${kPath}/${encodeURIComponent(String(h.id))}/confirm`, 'PUT');
      if (!response.ok) return;
      toast.success('인수인계를 확인했습니다.');
      void reload();
    } catch (err) {
      console.error('Failed to confirm a handover:', err);
    }
  });

  return (
    <section>
      <div className="ui-page-head plugin-page-head">
        <div>
          <h3>수신된 인수인계</h3>
          <p className="ui-page-lead plugin-page-lead">전임자로부터 전달받은 업무 내역입니다.</p>
        </div>
        <button type="button" className="btn-primary" onClick={() => setWriting(true)}>
          업무 인계하기
        </button>
      </div>
      <table className="ui-table plugin-table">
        <thead>
          <tr>
            <th>업무명</th>
            <th>인계자</th>
            <th>상태</th>
            <th>날짜</th>
            <th>작업</th>
          </tr>
        </thead>
        <tbody>
          {items.length === 0 ? (
            <tr>
              <td colSpan={5} className="ui-empty-cell">
                수신된 업무가 없습니다.
              </td>
            </tr>
          ) : (
            items.map((h) => (
              <tr key={h.id}>
                <td>{h.task_name}</td>
                <td>선생님 (ID: {String(h.from_user_id ?? '').slice(0, 8)})</td>
                <td>
                  {h.is_confirmed ? (
                    <span className="plugin-status-active">확인 완료</span>
                  ) : (
                    <span className="plugin-status-warning">미확인</span>
                  )}
                </td>
                <td>{localDate(h.created_at)}</td>
                <td>
                  {!h.is_confirmed && (
                    <button
                      type="button"
                      className="btn-secondary btn-small plugin-small-btn"
                      disabled={confirm.running}
                      onClick={() => void confirm.run(h)}
                    >
                      확인
                    </button>
                  )}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      {writing && <HandoverDialog onClose={() => setWriting(false)} />}
    </section>
  );
}

function HandoverDialog({ onClose }: { onClose(): void }) {
  const [toUserId, setToUserId] = useState('');
  const [taskName, setTaskName] = useState('');
  const [content, setContent] = useState('');

  const send = useOneShot(async () => {
    if (taskName === '' || toUserId === '') {
      toast.error('업무명과 수신자를 입력해주세요.');
      return;
    }
    try {
      const response = await apiRequest(kPath, 'POST', { to_user_id: toUserId, task_name: taskName, content });
      if (!response.ok) return;
      toast.success('인수인계서가 발송되었습니다.');
      onClose();
    } catch {
      toast.error('발송 실패');
    }
  });

  return (
    <PluginDialog title="업무 인수인계 작성" onClose={onClose}>
      <form className="ui-stack plugin-form" onSubmit={send.submit} noValidate>
        <label className="form-group plugin-field">
          <span className="form-label">후임자 ID (UUID)</span>
          <input className="form-input" autoFocus value={toUserId} onChange={(e) => setToUserId(e.target.value)} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">업무명</span>
          <input
            className="form-input"
            placeholder="예: 2025 정보부 부장 업무"
            value={taskName}
            onChange={(e) => setTaskName(e.target.value)}
          />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">상세 인계 내용</span>
          <textarea className="form-input" rows={6} value={content} onChange={(e) => setContent(e.target.value)} />
        </label>
        <div className="ui-dialog-actions plugin-dialog-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary" disabled={send.running}>
            발송하기
          </button>
        </div>
      </form>
    </PluginDialog>
  );
}

function EvaluationTab({ isAdmin }: { isAdmin: boolean }) {
  return (
    <section className="empty-state plugin-locked">
      <i className="fi fi-rr-lock" aria-hidden="true" />
      <h3>보안 자료함</h3>
      <p>
        다면평가 위원으로 지정된 경우에만 접근 가능합니다.
        <br />
        현재 관리자에 의해 권한 설정 중입니다.
      </p>
      {/* What this should open is not settled yet. */}
      {isAdmin && (
        <button type="button" className="btn-secondary">
          위원 지정 및 설정
        </button>
      )}
    </section>
  );
}
