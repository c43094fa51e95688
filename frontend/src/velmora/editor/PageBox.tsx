import type { ReactNode, RefObject } from 'react';
import { boxSize } from './geometry';
import { kPageHeight } from './editorTypes';
import type { EditorParts } from './editorParts';

export interface PageBoxProps {
  box: RefObject<HTMLDivElement>;
  pages: readonly string[];
  backgroundUrl?: string | null;
  zoom: number;
  printable: boolean;
  parts: EditorParts;
  children: ReactNode;
}

// The document's pages in one column with the page bands, scaled from the top-left corner; the
// layers above the images come in as children.
export function PageBox({ box, pages, backgroundUrl, zoom, printable, parts, children }: PageBoxProps) {
  const n = Math.max(1, pages.length);
  const size = boxSize(n);
  return (
    <div className="vm-box-frame" style={{ width: size.width * zoom, height: size.height * zoom }}>
      <div
        ref={box}
        id={printable ? 'velmora-print-area' : undefined}
        className="vm-page-box"
        data-testid="velmora-page-box"
        style={{ width: size.width, height: size.height, transform: `scale(${zoom})` }}
      >
        {pages.length > 0 ? (
          pages.map((reference, i) => (
            <div key={`${i}:${reference}`} className="vm-page" style={{ top: i * kPageHeight, height: kPageHeight }}>
              <parts.PageImage pageRef={reference} alt={`${i + 1} 페이지`} />
            </div>
          ))
        ) : backgroundUrl ? (
          <img className="vm-background" src={backgroundUrl} alt="" draggable={false} />
        ) : (
          <div className="velmora-loading">
            <span className="spinner dark velmora-spinner" aria-hidden="true" /> 문서를 불러오는 중...
          </div>
        )}
        {pages.slice(1).map((_, i) => (
          <div key={`band-${i}`} className="velmora-page-band" style={{ top: (i + 1) * kPageHeight - 16 }}>
            PAGE {i + 2}
          </div>
        ))}
        {children}
      </div>
    </div>
  );
}
