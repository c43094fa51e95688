import { editorLabel, numberOr, optionLabels, type QuestionRecord } from './questionRecord';

export interface EditorPropertiesProps {
  widget: QuestionRecord | null;
  onChange(widget: QuestionRecord): void;
  onDelete(): void;
}

// The assignment editor's "문제 속성" panel for the selected widget.
export function EditorProperties({ widget, onChange, onDelete }: EditorPropertiesProps) {
  const set = (fields: Partial<QuestionRecord>) => widget && onChange({ ...widget, ...fields });
  return (
    <aside className="ui-card ui-stack assignment-properties" aria-label="문제 속성">
      <h3>문제 속성</h3>
      {!widget ? (
        <p className="empty-state plugin-empty">캔버스에서 문제를 선택하면 속성을 편집할 수 있습니다.</p>
      ) : (
        <div className="ui-stack plugin-form">
          <div className="form-group plugin-field">
            <span className="form-label">문제 유형</span>
            <strong>{editorLabel(widget.type)}</strong>
          </div>
          <label className="form-group plugin-field">
            <span className="form-label">배점</span>
            <input className="form-input" type="number" value={widget.points} onChange={(e) => set({ points: numberOr(e.target.value, 0) })} />
          </label>
          {widget.type === 'multiple_choice' && (
            <>
              <label className="form-group plugin-field">
                <span className="form-label">선택지 갯수 (예: 5지선다)</span>
                <input
                  className="form-input"
                  type="number"
                  value={widget.options?.length ?? 5}
                  onChange={(e) => set({ options: optionLabels(numberOr(e.target.value, 5)) })}
                />
              </label>
              <div className="assignment-field-group">
                <label className="form-group plugin-field">
                  <span className="form-label">정답</span>
                  <input className="form-input" placeholder="정답 번호 입력" value={widget.correct_answer} onChange={(e) => set({ correct_answer: e.target.value })} />
                </label>
                <small>* 자동 채점에 사용됩니다.</small>
              </div>
            </>
          )}
          {widget.type === 'short_answer' && (
            <div className="assignment-field-group">
              <label className="form-group plugin-field">
                <span className="form-label">정답</span>
                <input className="form-input" placeholder="단답형 정답 입력" value={widget.correct_answer} onChange={(e) => set({ correct_answer: e.target.value })} />
              </label>
              <small>* 자동 채점 시 띄어쓰기 없이 일치 여부를 판단합니다.</small>
            </div>
          )}
          {widget.type === 'matching' && (
            <div className="assignment-field-group">
              <label className="form-group plugin-field">
                <span className="form-label">매핑 정답 JSON</span>
                <textarea
                  className="form-input"
                  rows={4}
                  placeholder='{"A1": "B2", "A2": "B1"}'
                  value={widget.correct_answer}
                  onChange={(e) => set({ correct_answer: e.target.value })}
                />
              </label>
              <small>* 좌표 영역 안에 좌우 리스트가 표시됩니다.</small>
            </div>
          )}
          {widget.type === 'essay' && <p className="plugin-guide">서술형 문제는 교사가 직접 읽고 수기 채점해야 합니다.</p>}
          <button type="button" className="btn-secondary assignment-delete" onClick={onDelete}>
            위젯 삭제
          </button>
        </div>
      )}
    </aside>
  );
}
