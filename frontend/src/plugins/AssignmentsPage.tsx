import { useCallback, useEffect, useState } from 'react';
import { toast } from 'sonner';
import { lumetFetch, LUMET_SHORT_ADDRESS } from '../session/api';
import type { UserRecord } from '../ui/user';
import { AssignmentEditor } from './AssignmentEditor';
import { GrowthRewardDialog } from './GrowthRewardDialog';
import { localDate } from '../ui/localDates';
import { readJson } from './lumetCalls';
import { NewAssignmentDialog } from './NewAssignmentDialog';
import { ResultsConsole } from './ResultsConsole';
import { readObject } from './submissions';
import './plugins.css';
import './assignments.css';

export type AssignmentScope = 'assignment' | 'assessment';

interface AssignmentSummary {
  id: string | number;
  title?: string;
  description?: string;
  status?: string;
  created_at?: string;
  payload_json?: unknown;
}

export interface AssignmentsPageProps {
  user: UserRecord;
  scope: AssignmentScope;
}

const isAssessment = (item: AssignmentSummary) => readObject(item.payload_json).activity_type === 'assessment';

export function AssignmentsPage({ user, scope }: AssignmentsPageProps) {
  const assessmentScope = scope === 'assessment';
  const [items, setItems] = useState<AssignmentSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const [creating, setCreating] = useState(false);
  const [rewarding, setRewarding] = useState(false);
  const [editing, setEditing] = useState<string | number | null>(null);
  const [results, setResults] = useState<string | number | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const response = await lumetFetch('/api/assignments');
      if (response.status === 401) {
        toast.error(`${LUMET_SHORT_ADDRESS} 인증에 실패했습니다. 다시 로그인 후 시도해 주세요.`);
      } else if (response.ok) {
        const list = await readJson(response);
        setItems(Array.isArray(list) ? list : []);
      }
    } catch {
      toast.error('과제 목록을 불러오지 못했습니다.');
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const shown = items.filter((item) => isAssessment(item) === assessmentScope);

  if (editing !== null) {
    return (
      <AssignmentEditor
        user={user}
        assignmentId={editing}
        onClose={() => {
          setEditing(null);
          void load();
        }}
      />
    );
  }

  return (
    <div className="ui-stack plugin-page assignments-page">
      <div className="ui-page-head plugin-page-head">
        <h2 className="ui-heading">
          <i className={`fi ${assessmentScope ? 'fi-rr-test' : 'fi-rr-book-alt'}`} aria-hidden="true" />
          {assessmentScope ? '평가 배포' : '과제 배포'}
        </h2>
        <div className="ui-row assignments-head-buttons">
          <button type="button" className="btn-secondary" onClick={() => setRewarding(true)}>
            보상하기
          </button>
          <button type="button" className="btn-primary" onClick={() => setCreating(true)}>
            {assessmentScope ? '새 평가 배포' : '새 과제 만들기'}
          </button>
        </div>
      </div>
      {loading ? (
        <p className="empty-state plugin-empty">로딩 중...</p>
      ) : shown.length === 0 ? (
        <p className="empty-state plugin-empty">{assessmentScope ? '아직 생성된 평가가 없습니다.' : '아직 생성된 과제가 없습니다.'}</p>
      ) : (
        <ul className="ui-plain-list plugin-grid">
          {shown.map((item) => (
            <li key={item.id} className="ui-panel ui-stack plugin-card assignment-card">
              <button type="button" className="assignment-card-open" onClick={() => setEditing(item.id)}>
                <h3>{item.title}</h3>
              </button>
              <div className="ui-row plugin-card-badges">
                {item.status === 'published' ? (
                  <span className="plugin-status-active">배포됨</span>
                ) : (
                  <span className="plugin-status-warning">작성중</span>
                )}
              </div>
              <p className="plugin-card-content">{item.description || '설명 없음'}</p>
              <div className="ui-row assignment-card-foot">
                <span className="plugin-card-date">생성일: {localDate(item.created_at)}</span>
                {isAssessment(item) && (
                  <button type="button" className="btn-secondary btn-small plugin-small-btn assignment-card-results" onClick={() => setResults(item.id)}>
                    결과 가져오기
                  </button>
                )}
              </div>
            </li>
          ))}
        </ul>
      )}
      {creating && (
        <NewAssignmentDialog mode={scope} user={user} onClose={() => setCreating(false)} onDone={() => void load()} />
      )}
      {rewarding && <GrowthRewardDialog user={user} isAssessment={assessmentScope} onClose={() => setRewarding(false)} />}
      {results !== null && <ResultsConsole assignmentId={results} user={user} scope={scope} onClose={() => setResults(null)} />}
    </div>
  );
}
