import { useRef } from 'react';
import { checklistProgress, type ChecklistItem, type TodoItem } from './todoChecklist';
import { useDialogKeys } from '../ui/useDialogKeys';

const kNoDescription =
  '지식 문서로부터 보고사항이나 해야 할 일이 자동으로 추출되지 않았거나 수동 등록된 업무입니다.';
const kNoSteps = '지정된 세부 할 일이 없습니다.';

export interface TodoDetailDialogProps {
  item: TodoItem;
  checklist: ChecklistItem[];
  onTick(index: number): void;
  onClose(): void;
}

export function TodoDetailDialog({ item, checklist, onTick, onClose }: TodoDetailDialogProps) {
  const card = useRef<HTMLDivElement>(null);
  useDialogKeys(card, onClose);
  const progress = checklistProgress(checklist);
  const school = item.scope === 'school';

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div ref={card} className="dialog-card ui-stack todo-dialog todo-detail" role="dialog" aria-modal="true" aria-labelledby="todo-detail-title">
        <header className="todo-detail-head">
          <span className={school ? 'ui-badge todo-badge school' : 'ui-badge todo-badge personal'}>{school ? '학교 공용 업무' : '개인 업무'}</span>
          <h2 id="todo-detail-title">{item.title}</h2>
          <button type="button" className="ui-icon-btn todo-detail-x" title="닫기" aria-label="닫기" onClick={onClose}>
            ✕
          </button>
        </header>

        {progress.total > 0 && (
          <section className="todo-detail-section">
            <h3>전체 진행 상황</h3>
            <p className="todo-progress-text">
              {progress.percent}% ({progress.done} / {progress.total} 완료)
            </p>
            <div
              className="todo-progress-track"
              role="progressbar"
              aria-label="진행률"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={progress.percent}
              aria-valuetext={`${progress.percent}% (${progress.done} / ${progress.total} 완료)`}
            >
              <div className="todo-progress-bar" style={{ width: `${progress.percent}%` }} />
            </div>
          </section>
        )}

        <section className="todo-detail-section">
          <h3>상세 업무 요약</h3>
          <p className={item.description ? 'todo-detail-description' : 'todo-detail-description empty'}>
            {item.description || kNoDescription}
          </p>
        </section>

        <section className="todo-detail-section">
          <h3>세부 수행 태스크</h3>
          {checklist.length === 0 ? (
            <p className="todo-muted">{kNoSteps}</p>
          ) : (
            <ul className="ui-stack ui-plain-list todo-steps">
              {checklist.map((step, index) => (
                <li key={index}>
                  <label className={step.done ? 'todo-step done' : 'todo-step'}>
                    <input type="checkbox" checked={step.done} onChange={() => onTick(index)} />
                    <span>{step.text}</span>
                  </label>
                </li>
              ))}
            </ul>
          )}
        </section>

        <div className="dialog-buttons">
          <button type="button" className="btn-secondary" data-autofocus onClick={onClose}>
            닫기
          </button>
        </div>
      </div>
    </div>
  );
}
