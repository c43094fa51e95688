import { assessmentLabel, numberOr, optionLabels, straightMatching, type QuestionRecord } from './questionRecord';

export interface QuestionCardProps {
  q: QuestionRecord;
  idx: number;
  onChange(q: QuestionRecord): void;
  onDelete(): void;
}

// The properties of the selected question of the assessment dialog.
export function QuestionCard({ q, idx, onChange, onDelete }: QuestionCardProps) {
  const set = (fields: Partial<QuestionRecord>) => onChange({ ...q, ...fields });
  return (
    <div className="ui-card ui-stack question-card">
      <div className="ui-page-head question-card-head">
        <strong>
          {idx + 1}. {assessmentLabel(q.type)}
        </strong>
        <button type="button" className="ui-icon-btn plugin-icon-btn" title="삭제" aria-label="삭제" onClick={onDelete}>
          <i className="fi fi-rr-trash" aria-hidden="true" />
        </button>
      </div>
      <label className="form-group plugin-field">
        <span className="form-label">문항 내용</span>
        <textarea className="form-input" rows={3} placeholder="문항 내용을 입력하세요" value={q.prompt ?? ''} onChange={(e) => set({ prompt: e.target.value })} />
      </label>
      <div className="question-card-grid">
        <label className="form-group plugin-field">
          <span className="form-label">페이지</span>
          <input className="form-input" type="number" min={1} value={q.page} onChange={(e) => set({ page: Math.max(1, numberOr(e.target.value, 1)) })} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">배점</span>
          <input className="form-input" type="number" value={q.points} onChange={(e) => set({ points: numberOr(e.target.value, 0) })} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">가로</span>
          <input className="form-input" type="number" min={40} value={q.width} onChange={(e) => set({ width: Math.max(40, numberOr(e.target.value, 40)) })} />
        </label>
        <label className="form-group plugin-field">
          <span className="form-label">세로</span>
          <input className="form-input" type="number" min={30} value={q.height} onChange={(e) => set({ height: Math.max(30, numberOr(e.target.value, 30)) })} />
        </label>
      </div>
      {q.type === 'multiple_choice' && (
        <>
          <label className="form-group plugin-field">
            <span className="form-label">선택지 수</span>
            <select
              className="form-input"
              value={q.options?.length ?? 5}
              onChange={(e) => set({ options: optionLabels(Number(e.target.value)), correct_answer: q.correct_answer || '1' })}
            >
              {[3, 4, 5].map((n) => (
                <option key={n} value={n}>
                  {n}선다
                </option>
              ))}
            </select>
          </label>
          <label className="form-group plugin-field">
            <span className="form-label">정답 번호</span>
            <input className="form-input" placeholder="예: 1" value={q.correct_answer} onChange={(e) => set({ correct_answer: e.target.value })} />
          </label>
        </>
      )}
      {q.type === 'matching' && (
        <>
          <label className="form-group plugin-field">
            <span className="form-label">연결 개수</span>
            <input
              className="form-input"
              type="number"
              min={1}
              value={q.matching_count ?? 1}
              onChange={(e) => {
                const count = Math.max(1, numberOr(e.target.value, 1));
                set({ matching_count: count, correct_answer: straightMatching(count) });
              }}
            />
          </label>
          <label className="form-group plugin-field">
            <span className="form-label">정답(JSON)</span>
            <textarea className="form-input" rows={3} placeholder='{"A1":"B1"}' value={q.correct_answer} onChange={(e) => set({ correct_answer: e.target.value })} />
          </label>
        </>
      )}
      {q.type === 'ox' && (
        <label className="form-group plugin-field">
          <span className="form-label">정답</span>
          <select className="form-input" value={q.correct_answer} onChange={(e) => set({ correct_answer: e.target.value })}>
            <option value="">정답 선택</option>
            <option value="O">O</option>
            <option value="X">X</option>
          </select>
        </label>
      )}
      {q.type === 'essay' && (
        <label className="form-group plugin-field">
          <span className="form-label">기준 정답</span>
          <textarea className="form-input" rows={3} placeholder="주관식 채점 기준 정답" value={q.correct_answer} onChange={(e) => set({ correct_answer: e.target.value })} />
        </label>
      )}
      {q.type === 'short_answer' && (
        <label className="form-group plugin-field">
          <span className="form-label">정답</span>
          <input className="form-input" placeholder="정답을 입력" value={q.correct_answer} onChange={(e) => set({ correct_answer: e.target.value })} />
        </label>
      )}
    </div>
  );
}
