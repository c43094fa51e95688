import type { DragEvent, KeyboardEvent, ReactNode, RefObject } from 'react';

export interface ConverterZoneProps {
  hasFile: boolean;
  dragOver?: boolean;
  // The press area's name when what it shows does not say it.
  label?: string;
  pressRef?: RefObject<HTMLDivElement>;
  onPress(): void;
  onKey(e: KeyboardEvent): void;
  onDragOver?(e: DragEvent): void;
  onDragLeave?(): void;
  onDrop?(e: DragEvent): void;
  // The hidden file field: its ref (for the press to open it), the kinds it offers, and what
  // takes a chosen file.
  picker: RefObject<HTMLInputElement>;
  accept: string;
  testId: string;
  onChoose(file: File | undefined): void;
  // The chosen file's buttons and the busy cover.
  actions?: ReactNode;
  overlay?: ReactNode;
  children: ReactNode;
}

// A converter's drop zone. Its press area stays a button with a file chosen too (a press picks
// another file), so the focus never falls out of it; the file's own buttons stand beside it.
export function ConverterZone(props: ConverterZoneProps) {
  const { hasFile, dragOver = false } = props;
  return (
    <div
      className={`converter-zone ui-dashed${dragOver ? ' is-dragover' : ''}${hasFile ? ' has-file' : ''}`}
      onClick={(e) => e.target === e.currentTarget && props.onPress()}
      onDragOver={props.onDragOver}
      onDragLeave={props.onDragLeave}
      onDrop={props.onDrop}
    >
      <input
        ref={props.picker}
        type="file"
        accept={props.accept}
        hidden
        data-testid={props.testId}
        onChange={(e) => {
          props.onChoose(e.target.files?.[0]);
          e.target.value = '';
        }}
      />
      <div ref={props.pressRef} className="converter-zone-press" role="button" tabIndex={0} aria-label={props.label} onClick={props.onPress} onKeyDown={props.onKey}>
        {props.children}
      </div>
      {props.actions}
      {props.overlay}
    </div>
  );
}

// A failed conversion's message, kept on the page for the focus to land on.
export function ConverterFailure({ message, box }: { message: string; box: RefObject<HTMLParagraphElement> }) {
  if (!message) return null;
  return (
    <p ref={box} className="ui-error converter-failure" tabIndex={-1}>
      {message}
    </p>
  );
}
