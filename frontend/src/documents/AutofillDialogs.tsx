// The auto-fill page's layer over the window while AI writes every field.
import { useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import { useModalLayer } from '../ui/modalLayer';

export function Spinner() {
  return <span className="spinner dark hwpfill-spinner" aria-hidden="true" />;
}

export function FillingOverlay() {
  const layer = useRef<HTMLDivElement>(null);
  const id = useId();
  useModalLayer(layer);
  // Named by its own words, so a screen reader says what holds the window.
  return createPortal(
    <div
      ref={layer}
      className="hwpfill-overlay ui-backdrop"
      role="alertdialog"
      aria-busy="true"
      aria-labelledby={`${id}-title`}
      aria-describedby={`${id}-note`}
      tabIndex={-1}
    >
      {/* On a card of its own: the page behind shows through the dimmed layer. */}
      <div className="hwpfill-busy">
        <Spinner />
        <strong id={`${id}-title`}>AI가 전체 내용을 작성 중입니다...</strong>
        <span id={`${id}-note`}>항목이 많을 경우 잠시 시간이 소요될 수 있습니다. 창을 닫지 마세요.</span>
      </div>
    </div>,
    document.body,
  );
}
