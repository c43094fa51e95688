import { useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useModalLayer } from './modalLayer';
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
  closeLabel?: string;
  // Over the whole window: the card goes to the end of the body and everything else turns inert,
  // toasts and dialogs added meanwhile included.
  overWindow?: boolean;
  // A press on the backdrop beside the card closes it.
  closeOnBackdrop?: boolean;
  // Opened by the program rather than by a control: closing it focuses the page's heading.
  openedByItself?: boolean;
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
  closeLabel = '닫기',
  overWindow = false,
  closeOnBackdrop = false,
  openedByItself = false,
}: DialogProps) {
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogKeys(card, onClose, openedByItself);
  const dialog = (
    <div
      className={join('ui-backdrop', backdropClassName)}
      onMouseDown={
        closeOnBackdrop
          ? (e) => {
              if (e.target === e.currentTarget) onClose();
            }
          : undefined
      }
    >
      <div ref={card} className={join('ui-dialog', className)} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <div className={join('ui-dialog-head', headClassName)}>
          <h2 id={titleId}>{title}</h2>
          {closeMark !== null && (
            <button type="button" className={join('ui-dialog-close', closeClassName)} aria-label={closeLabel} onClick={onClose}>
              {closeMark}
            </button>
          )}
        </div>
        {children}
      </div>
    </div>
  );
  return overWindow ? <WindowLayer openedByItself={openedByItself}>{dialog}</WindowLayer> : dialog;
}

function WindowLayer({ children, openedByItself }: { children: ReactNode; openedByItself: boolean }) {
  const layer = useRef<HTMLDivElement>(null);
  useModalLayer(layer, openedByItself);
  return createPortal(<div ref={layer}>{children}</div>, document.body);
}

export function join(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(' ');
}
