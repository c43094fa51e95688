import { useRef, type PointerEvent } from 'react';
import { useBoxDrag } from './useBoxDrag';
import { assessmentLabel, kPageHeight, kPageWidth, type QuestionRecord } from './questionRecord';

const kShownWidth = 620;
const kScale = kShownWidth / kPageWidth;
const kShownHeight = (kShownWidth * kPageHeight) / kPageWidth;

export interface AssessmentSheetProps {
  pages: string[];
  current: number;
  questions: QuestionRecord[];
  selectedId: string | null;
  onPage(page: number): void;
  onSelect(id: string | null): void;
  onMove(id: string, x: number, y: number): void;
}

const clamp = (v: number, low: number, high: number) => Math.min(Math.max(v, low), Math.max(low, high));

// One page of the question sheet with its question boxes, drawn at 620 pixels wide.
export function AssessmentSheet({ pages, current, questions, selectedId, onPage, onSelect, onMove }: AssessmentSheetProps) {
  const sheet = useRef<HTMLDivElement>(null);
  const count = Math.max(1, pages.length);
  const onThisPage = questions.filter((q) => q.page === current);

  const dragging = useBoxDrag(sheet, kScale, (id, x, y) => {
    const q = questions.find((o) => o.id === id);
    if (!q) return;
    onMove(id, Math.round(clamp(x, 0, kPageWidth - q.width)), Math.round(clamp(y, 0, kPageHeight - q.height)));
  });

  const press = (e: PointerEvent<HTMLButtonElement>, q: QuestionRecord) => {
    e.stopPropagation();
    onSelect(q.id);
    onPage(q.page);
    dragging.start(e, q);
  };

  return (
    <section className="assessment-sheet" aria-label="평가 문서">
      <div className="ui-page-head assessment-sheet-head">
        <h3>평가 문서</h3>
        <div className="ui-row assessment-pager">
          <button type="button" className="btn-secondary btn-small plugin-small-btn" aria-label="이전 페이지" disabled={current <= 1} onClick={() => onPage(current - 1)}>
            ‹
          </button>
          <span>
            {current} / {count}
          </span>
          <button type="button" className="btn-secondary btn-small plugin-small-btn" aria-label="다음 페이지" disabled={current >= pages.length} onClick={() => onPage(current + 1)}>
            ›
          </button>
        </div>
      </div>
      {pages.length === 0 ? (
        <div className="assessment-page assessment-page-empty" style={{ width: kShownWidth, height: kShownHeight }}>
          파일을 업로드하면 문서 이미지가 여기에 표시됩니다.
        </div>
      ) : (
        <div
          ref={sheet}
          className="assessment-page"
          data-testid="assessment-page"
          style={{ width: kShownWidth, height: kShownHeight }}
          onPointerDown={() => {
            onSelect(null);
            onPage(current);
          }}
        >
          <img src={pages[current - 1]} alt={`${current}페이지`} draggable={false} />
          {onThisPage.map((q, i) => (
            <button
              type="button"
              key={q.id}
              className={`assessment-box${q.id === selectedId ? ' assessment-box-selected' : ''}`}
              style={{ left: q.x * kScale, top: q.y * kScale, width: q.width * kScale, height: q.height * kScale }}
              onPointerDown={(e) => press(e, q)}
              onPointerMove={(e) => dragging.move(e, q.id)}
              onPointerUp={dragging.end}
              onPointerCancel={dragging.end}
              onFocus={() => onSelect(q.id)}
            >
              {i + 1}. {assessmentLabel(q.type)}
              {q.points !== 0 && ` ${q.points}점`}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
