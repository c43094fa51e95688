// The auto-fill page's layer over the window while AI writes every field.
import { useRef } from 'react';
import { createPortal } from 'react-dom';
import { useModalLayer } from '../ui/modalLayer';

export function Spinner() {
  return <span className="spinner dark hwpfill-spinner" aria-hidden="true" />;
}

export function FillingOverlay() {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer);
  return createPortal(
    <div ref={layer} className="hwpfill-overlay ui-backdrop" role="alertdialog" aria-busy="true" tabIndex={-1}>
      <Spinner />
      <strong>AI가 전체 내용을 작성 중입니다...</strong>
      <span>항목이 많을 경우 잠시 시간이 소요될 수 있습니다. 창을 닫지 마세요.</span>
    </div>,
    document.body,
  );
}
