// What the teacher is doing in each text box of the opinion page. A box that has the focus, or
// holds a value other than the student's stored text, is newer than any draft: a drafting run
// leaves that student's text as the teacher has it.
import { useMemo, useRef } from 'react';

export interface BoxState {
  focused: boolean;
  value: string;
}

export interface OpinionBoxes {
  // A row reports each change of its box; null when the row goes.
  report(studentId: string, state: BoxState | null): void;
  newerThanDraft(studentId: string, stored: string): boolean;
}

export function useOpinionBoxes(): OpinionBoxes {
  const boxes = useRef(new Map<string, BoxState>());
  return useMemo(
    () => ({
      report(studentId, state) {
        if (state) boxes.current.set(studentId, state);
        else boxes.current.delete(studentId);
      },
      newerThanDraft(studentId, stored) {
        const box = boxes.current.get(studentId);
        return !!box && (box.focused || box.value !== stored);
      },
    }),
    [],
  );
}
