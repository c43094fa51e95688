import { useId, useRef, type ReactNode } from 'react';
import { useDialogKeys } from './useDialogKeys';

export interface DialogProps {
  title: ReactNode;
  onClose(): void;
  children: ReactNode;
  // The page's own classes: the card's width and layout, and a backdrop's layer.
  className?: string;
  backdropClassName?: string;
  headClassName?: string;
  closeClassName?: string;
  // The head's close mark; null leaves it out for dialogs with buttons of their own.
  closeMark?: ReactNode | null;
}

// The program's modal card: a named dialog with a heading and a close mark; Escape closes it, Tab
// stays inside it, and the focus goes back to what opened it.
export function Dialog({
  title,
  onClose,
  children,
  className,
  backdropClassName,
  headClassName,
  closeClassName,
  closeMark = '×',
}: DialogProps) {
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogKeys(card, onClose);
  return (
    <div className={join('ui-backdrop', backdropClassName)}>
      <div ref={card} className={join('ui-dialog', className)} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className={join('ui-dialog-head', headClassName)}>
          <h2 id={titleId}>{title}</h2>
          {closeMark !== null && (
            <button type="button" className={join('ui-dialog-close', closeClassName)} aria-label="닫기" onClick={onClose}>
              {closeMark}
            </button>
          )}
        </div>
        {children}
      </div>
    </div>
  );
}

export function join(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(' ');
}
