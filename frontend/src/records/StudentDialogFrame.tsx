import { useId, useRef, type FormEvent, type ReactNode } from 'react';
import { useDialogKeys } from '../ui/useDialogKeys';

export interface StudentDialogFrameProps {
  title: string;
  width: number;
  onClose(): void;
  // A form dialog submits through its buttons and Enter; without it the frame is a plain panel.
  onSubmit?(): void;
  error?: string;
  children?: ReactNode;
}

// The modal card of the student management page: a click beside it or Escape closes it.
export function StudentDialogFrame({ title, width, onClose, onSubmit, error, children }: StudentDialogFrameProps) {
  const card = useRef<HTMLFormElement>(null);
  useDialogKeys(card, onClose);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit?.();
  };
  const titleId = useId();
  return (
    <div className="dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <form
        ref={card}
        className="dialog-card ui-stack studentmgmt-dialog"
        style={{ maxWidth: width }}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onSubmit={submit}
        noValidate
      >
        <h2 id={titleId}>{title}</h2>
        {error ? (
          <div className="ui-error studentmgmt-error" role="alert">
            {error}
          </div>
        ) : null}
        {children}
      </form>
    </div>
  );
}

