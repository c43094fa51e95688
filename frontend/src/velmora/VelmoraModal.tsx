// A dialog of the velmora page over the whole window: the rest is inert, Tab stays inside,
// Escape and a click outside close it.
import { useRef, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { trapTab, useModalLayer } from '../ui/modalLayer';

interface Props {
  title: string;
  onClose(): void;
  children: ReactNode;
  wide?: boolean;
}

export function VelmoraModal({ title, onClose, children, wide = false }: Props) {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      onClose();
      return;
    }
    trapTab(e);
  };
  return createPortal(
    <div
      ref={layer}
      className="ui-backdrop velmora-modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onKeyDown={onKeyDown}
    >
      <div className={`ui-dialog velmora-modal${wide ? ' velmora-modal-wide' : ''}`} role="dialog" aria-modal="true" aria-label={title}>
        <div className="ui-dialog-head velmora-modal-head">
          <h3 className="ui-heading">{title}</h3>
          <button type="button" className="ui-dialog-close velmora-modal-x" aria-label="창 닫기" onClick={onClose}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>,
    document.body,
  );
}
