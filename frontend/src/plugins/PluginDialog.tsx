import { useId, useRef, type ReactNode } from 'react';
import { useDialogKeys } from '../ui/useDialogKeys';

export interface PluginDialogProps {
  title: ReactNode;
  onClose(): void;
  children: ReactNode;
  className?: string;
  // A dialog opened over another one.
  above?: boolean;
}

// The plug-in pages' modal card: a heading with a close mark; Escape closes, Tab stays inside.
export function PluginDialog({ title, onClose, children, className, above }: PluginDialogProps) {
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogKeys(card, onClose);
  return (
    <div className={`plugin-backdrop${above ? ' plugin-backdrop-top' : ''}`}>
      <div ref={card} className={`plugin-dialog ${className ?? ''}`} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className="plugin-dialog-head">
          <h2 id={titleId}>{title}</h2>
          <button type="button" className="plugin-dialog-close" aria-label="닫기" onClick={onClose}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
