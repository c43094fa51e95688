import { useId, useRef, type ReactNode } from 'react';
import { useDialogKeys } from '../ui/useDialogKeys';

export interface KnowledgeDialogProps {
  title: ReactNode;
  onClose(): void;
  children: ReactNode;
  wide?: boolean;
}

// The knowledge and links pages' modal card: Escape closes it, Tab stays inside it.
export function KnowledgeDialog({ title, onClose, children, wide }: KnowledgeDialogProps) {
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogKeys(card, onClose);
  return (
    <div className="knowledge-backdrop">
      <div
        ref={card}
        className={`knowledge-dialog${wide ? ' knowledge-dialog-wide' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <div className="knowledge-dialog-head">
          <h2 id={titleId}>{title}</h2>
          <button type="button" className="knowledge-dialog-close" aria-label="닫기" onClick={onClose}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
