// One student's row of the opinion page: who, the history button and the text box, which the
// NEIS clipboard mode covers with a copy panel.
import type { BlockStudent } from './opinionDraft';

export interface OpinionRowProps {
  student: BlockStudent;
  classLabel: string;
  text: string;
  clipboardMode: boolean;
  onLeave(value: string): void;
  onCopy(): void;
  onHistory(): void;
}

export function OpinionRow({ student, classLabel, text, clipboardMode, onLeave, onCopy, onHistory }: OpinionRowProps) {
  const boxId = `opinion-text-${student.id}`;
  return (
    <li className="opinion-row">
      <div className="opinion-who">
        <span className="opinion-number" aria-hidden="true">
          {student.number}
        </span>
        <div className="opinion-who-text">
          <span className="opinion-class">{classLabel}</span>
          <label className="opinion-name" htmlFor={boxId}>
            {student.name}
          </label>
          <button type="button" className="btn-secondary btn-tiny opinion-history-button" onClick={onHistory}>
            <i className="fi fi-rr-time-past" aria-hidden="true" /> 작성 히스토리
          </button>
        </div>
      </div>
      <div className="opinion-box">
        {/* Rebuilt whenever the current text changes (a draft, a restore or a save). */}
        <textarea
          key={text}
          id={boxId}
          className="form-input opinion-text"
          defaultValue={text}
          placeholder={`${student.name} 학생의 행동특성 및 종합의견을 입력하세요...`}
          tabIndex={clipboardMode ? -1 : undefined}
          onBlur={(e) => {
            if (e.currentTarget.value !== text) onLeave(e.currentTarget.value);
          }}
        />
        {clipboardMode && (
          <button type="button" className="opinion-copy-panel" onClick={onCopy} aria-label={`${student.name} 복사하기`}>
            <i className="fi fi-rr-copy" aria-hidden="true" /> 클릭하여 복사하기
          </button>
        )}
      </div>
    </li>
  );
}
