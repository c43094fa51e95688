// The subject-learning page's table: one row per student with its remark, its state and actions.
import type { RosterStudent } from './neisCopy';
import { codePointLength, hasRemark, type RemarkRow, type RemarkRows } from './subjectLists';

export const alternationOf = (position: number) => (position % 2 === 0 ? '앞뒤 바꾸기' : '어감 변형');

export interface SubjectResultTableProps {
  roster: readonly RosterStudent[];
  rows: RemarkRows;
  loading: boolean;
  batchRunning: boolean;
  neisOn: boolean;
  cursor: number;
  onEdit(studentId: string, text: string): void;
  onRegenerate(position: number): void;
  onCopy(student: RosterStudent): void;
  onNeisCopy(position: number): void;
}

function StatusChip({ row }: { row: RemarkRow }) {
  switch (row.status) {
    case 'generating':
      return <span className="ui-badge records-chip">AI 생성 중...</span>;
    case 'refining':
      return <span className="ui-badge records-chip">맞춤법 교정 중...</span>;
    case 'done':
      return (
        <span className="ui-badge records-chip is-success records-chip-green">
          완료 ({codePointLength(row.text)}자)
        </span>
      );
    case 'error':
      return <span className="ui-badge records-chip is-danger subject-chip-error">생성 오류</span>;
    default:
      return null;
  }
}

export function SubjectResultTable(props: SubjectResultTableProps) {
  const { roster, rows, loading, batchRunning, neisOn, cursor } = props;
  return (
    <table className="ui-table records-table subject-table">
      <thead>
        <tr>
          <th scope="col">학생</th>
          <th scope="col">교과학습발달상황 (AI 생성 결과)</th>
          <th scope="col">액션</th>
        </tr>
      </thead>
      <tbody>
        {loading ? (
          <tr>
            <td colSpan={3} className="records-placeholder">
              학생 목록을 불러오는 중...
            </td>
          </tr>
        ) : roster.length === 0 ? (
          <tr>
            <td colSpan={3} className="records-placeholder">
              <p>등록된 학생이 없습니다</p>
              <p className="ui-muted records-muted">학생관리 메뉴에서 먼저 학생을 등록해주세요.</p>
            </td>
          </tr>
        ) : (
          roster.map((s, position) => {
            const row = rows[s.id] ?? { text: '', status: 'idle', kept: '' };
            const alternation = alternationOf(position);
            const working = row.status === 'generating' || row.status === 'refining';
            const copyable = hasRemark(row) && row.status === 'done';
            return (
              <tr key={s.id} className={neisOn && position === cursor ? 'subject-row-target' : undefined}>
                <td className="subject-student-cell">
                  <div className="ui-row subject-student">
                    <i
                      className={position % 2 === 0 ? 'fi fi-rr-shuffle' : 'fi fi-rr-magic-wand'}
                      title={alternation}
                      role="img"
                      aria-label={alternation}
                    />
                    <span className="ui-muted records-muted">
                      {s.grade}학년 {s.class_num}반
                    </span>
                    {neisOn && position === cursor && <span className="ui-badge records-chip subject-chip-target">현재 타겟</span>}
                    <span className="records-student-number">{s.number}</span>
                    <strong>{s.name}</strong>
                    <StatusChip row={row} />
                  </div>
                </td>
                <td className="subject-remark-cell">
                  {working ? (
                    <div className="subject-working" role="status">
                      <span className="spinner dark subject-spinner" aria-hidden="true" />
                      <span>
                        {row.status === 'refining'
                          ? '주술 호응 및 맞춤법 교정 중...'
                          : position % 2 === 0
                            ? '앞뒤 위치 바꾸기 중...'
                            : '어감 변형 중...'}
                      </span>
                      <span className="ui-muted records-muted">
                        {row.status === 'refining'
                          ? '문맥과 맞춤법을 완벽하게 다듬고 있습니다'
                          : '기본 문장을 변형하여 개성 있는 평어 생성 중'}
                      </span>
                    </div>
                  ) : (
                    <div className="subject-remark-wrap">
                      <textarea
                        className="ui-field"
                        rows={3}
                        aria-label={`${s.name} 교과학습발달상황`}
                        placeholder={`${s.name} 학생의 교과학습발달상황 (${alternation})...`}
                        value={row.text}
                        onChange={(e) => props.onEdit(s.id, e.target.value)}
                      />
                      {neisOn && copyable && (
                        <button type="button" className="subject-neis-cover" onClick={() => props.onNeisCopy(position)}>
                          {position === cursor ? '클릭하여 복사 (현재 차례)' : '클릭하여 복사'}
                        </button>
                      )}
                    </div>
                  )}
                </td>
                <td className="subject-actions-cell">
                  <div className="subject-row-actions">
                    <button
                      type="button"
                      className="btn-secondary"
                      disabled={working || batchRunning}
                      onClick={() => props.onRegenerate(position)}
                    >
                      {working ? '작업 중' : '재생성'}
                    </button>
                    <button type="button" className="btn-secondary" disabled={!hasRemark(row)} onClick={() => props.onCopy(s)}>
                      복사
                    </button>
                  </div>
                </td>
              </tr>
            );
          })
        )}
      </tbody>
    </table>
  );
}
