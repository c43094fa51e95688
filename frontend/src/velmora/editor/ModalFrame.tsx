import { useId, useRef, type ReactNode } from 'react';
import { useDialogKeys } from '../../ui/useDialogKeys';

export interface ModalFrameProps {
  title: ReactNode;
  onClose(): void;
  children: ReactNode;
  className?: string;
  // The close mark of the card's head; dialogs with their own buttons leave it out.
  closeMark?: string;
}

// The velmora page's modal card: Escape closes, Tab stays inside, focus returns afterwards.
export function ModalFrame({ title, onClose, children, className, closeMark }: ModalFrameProps) {
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogKeys(card, onClose);
  return (
    <div className="dialog-backdrop">
      <div ref={card} className={`dialog-card vm-dialog ${className ?? ''}`} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="vm-dialog-head">
          <h2 id={titleId}>{title}</h2>
          {closeMark && (
            <button type="button" className="vm-dialog-close" aria-label="닫기" onClick={onClose}>
              {closeMark}
            </button>
          )}
        </div>
        {children}
      </div>
    </div>
  );
}
