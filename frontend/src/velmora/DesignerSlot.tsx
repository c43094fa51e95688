// The designer's page box: the chosen pages stacked in one column, 800 x 1131 each. The editor's
// fields, strokes and toolbar are laid over it.
import type { PageRef } from './draftTypes';
import { PAGE_HEIGHT, PAGE_WIDTH } from './draftTypes';
import { LazyPage } from './LazyPage';
import { directImageUrl } from './pageRefs';

interface Props {
  title: string;
  pageImages: PageRef[];
  backgroundUrl: PageRef | null;
  zoom: number;
  onTitleChange(title: string): void;
  onSaveTemplate(): void;
  onBack(): void;
}

export function DesignerSlot({ title, pageImages, backgroundUrl, zoom, onTitleChange, onSaveTemplate, onBack }: Props) {
  const count = Math.max(1, pageImages.length);
  const background = backgroundUrl ? directImageUrl(backgroundUrl) : null;
  return (
    <div className="velmora-view velmora-designer">
      <header className="velmora-designer-head">
        <button type="button" className="velmora-back" onClick={onBack} aria-label="목록으로">
          ←
        </button>
        <input
          className="velmora-input velmora-title-input"
          value={title}
          placeholder="문서 제목을 입력하세요"
          aria-label="문서 제목"
          onChange={(e) => onTitleChange(e.target.value)}
        />
        <button type="button" className="btn-secondary" onClick={onSaveTemplate}>
          템플릿 저장
        </button>
      </header>
      <div className="velmora-scroll">
        <div
          className="velmora-page-box"
          data-testid="velmora-page-box"
          style={{ width: PAGE_WIDTH, height: PAGE_HEIGHT * count, transform: `scale(${zoom})`, transformOrigin: 'top left' }}
        >
          {pageImages.length > 0 ? (
            pageImages.map((ref, i) => (
              <div key={ref + i} className="velmora-page-slot" style={{ height: PAGE_HEIGHT }}>
                <LazyPage pageRef={ref} alt={`${i + 1} 페이지`} />
              </div>
            ))
          ) : background ? (
            <img className="velmora-lazy-page velmora-contain" src={background} alt="" />
          ) : (
            <div className="velmora-loading">
              <span className="velmora-spinner" aria-hidden="true" />
              문서를 불러오는 중...
            </div>
          )}
          {pageImages.slice(1).map((_, i) => (
            <div key={`band${i}`} className="velmora-page-band" style={{ top: PAGE_HEIGHT * (i + 1) - 16 }}>
              PAGE {i + 2}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
