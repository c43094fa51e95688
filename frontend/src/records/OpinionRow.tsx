// One student's row of the opinion page: who, the history button and the text box, which the
// NEIS clipboard mode covers with a copy panel.
import { useEffect, useRef, useState } from 'react';
import type { OpinionBoxes } from './opinionBoxes';
import type { BlockStudent } from './opinionDraft';

export interface OpinionRowProps {
  student: BlockStudent;
  classLabel: string;
  text: string;
  clipboardMode: boolean;
  boxes: OpinionBoxes;
  onLeave(value: string): void;
  onCopy(): void;
  onHistory(): void;
}

export function OpinionRow({ student, classLabel, text, clipboardMode, boxes, onLeave, onCopy, onHistory }: OpinionRowProps) {
  const boxId = `opinion-text-${student.id}`;
  const [value, setValue] = useState(text);
  const focused = useRef(false);
  // The stored text the box's value was taken from: while the value is still that, the teacher has
  // changed nothing.
  const base = useRef(text);
  const latest = useRef(value);
  latest.current = value;

  const report = (state: { focused: boolean; value: string }) => boxes.report(student.id, state);
  useEffect(() => () => boxes.report(student.id, null), [boxes, student.id]);

  // A new stored text (a draft, a restore, a save) shows in the box in the same render, unless the
  // teacher is in the box or has typed something else: the box keeps the typed words and its cursor.
  const [shownText, setShownText] = useState(text);
  if (shownText !== text) {
    setShownText(text);
    if (!focused.current && latest.current === base.current) {
      base.current = text;
      latest.current = text;
      setValue(text);
      report({ focused: false, value: text });
    } else if (latest.current === text) {
      base.current = text;
    }
  }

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
        <textarea
          id={boxId}
          className="form-input opinion-text"
          value={value}
          placeholder={`${student.name} 학생의 행동특성 및 종합의견을 입력하세요...`}
          tabIndex={clipboardMode ? -1 : undefined}
          onFocus={() => {
            focused.current = true;
            report({ focused: true, value: latest.current });
          }}
          onChange={(e) => {
            latest.current = e.target.value;
            setValue(e.target.value);
            report({ focused: focused.current, value: e.target.value });
          }}
          onBlur={(e) => {
            focused.current = false;
            const typed = e.currentTarget.value;
            report({ focused: false, value: typed });
            if (typed === text) {
              base.current = text;
            } else if (typed === base.current) {
              // Untouched while a newer text was stored: the box takes that text, nothing is saved.
              base.current = text;
              setValue(text);
              report({ focused: false, value: text });
            } else {
              onLeave(typed);
            }
          }}
        />
        {clipboardMode && (
          <button type="button" className="opinion-copy-panel" onClick={onCopy} aria-label={`클릭하여 복사하기 (${student.name})`}>
            <i className="fi fi-rr-copy" aria-hidden="true" /> 클릭하여 복사하기
          </button>
        )}
      </div>
    </li>
  );
}
