// Choosing which pages of a many-page file are sent for signatures.
import type { PageRef } from './draftTypes';
import { LazyPage } from './LazyPage';

interface Props {
  pageImages: PageRef[];
  selected: ReadonlySet<number>;
  onToggle(index: number): void;
  onSelectAll(): void;
  onSelectNone(): void;
  onCancel(): void;
  onDone(): void;
}

export function PageSelectorView(p: Props) {
  return (
    <div className="velmora-view velmora-page-selector">
      <header className="velmora-view-head velmora-view-head-column">
        <h2 className="ui-heading">📄 발송할 특정 페이지 선택</h2>
        <p className="velmora-muted ui-muted">
          여러 면으로 구성된 파일 중, 실제로 발송하여 서명을 받고자 하는 페이지만 선별하세요. (최소 1개 이상 선택 필요)
        </p>
      </header>
      <div className="velmora-page-tools ui-row">
        <button type="button" className="btn-secondary btn-small" onClick={p.onSelectAll}>
          전체 선택
        </button>
        <button type="button" className="btn-secondary btn-small" onClick={p.onSelectNone}>
          선택 해제
        </button>
        <span className="velmora-muted ui-muted">
          {p.selected.size} / {p.pageImages.length}
        </span>
      </div>
      <ul className="velmora-thumb-grid">
        {p.pageImages.map((ref, i) => {
          const on = p.selected.has(i);
          return (
            <li key={ref + i}>
              <button
                type="button"
                className={`velmora-thumb velmora-choice${on ? ' is-selected' : ''}`}
                aria-pressed={on}
                onClick={() => p.onToggle(i)}
              >
                <span className="velmora-thumb-image">
                  <LazyPage pageRef={ref} />
                </span>
                <span className="velmora-thumb-label">
                  {on && <span className="velmora-check" aria-hidden="true">✓</span>}
                  {i + 1} 페이지
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      <div className="velmora-page-actions ui-row">
        <button type="button" className="btn-secondary" onClick={p.onCancel}>
          취소
        </button>
        <button type="button" className="btn-primary" onClick={p.onDone}>
          선택 완료 및 디자인 시작
        </button>
      </div>
    </div>
  );
}
