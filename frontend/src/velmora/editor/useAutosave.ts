import { useEffect, useRef, useState } from 'react';
import { writeAutosave } from './autosave';
import type { Field, Stroke } from './editorTypes';

const kAutosaveDelayMs = 3000;
const kSavedMarkMs = 1500;

// Writes the editor's fields and strokes 3 s after the last change; `saved` marks 1.5 s after
// each write. `written` counts the writes so the restore offer is read again after one.
export function useAutosave(enabled: boolean, docId: string | number | null | undefined, fields: Field[], strokes: Stroke[]) {
  const [saved, setSaved] = useState(false);
  const [written, setWritten] = useState(0);
  const markTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!enabled || (fields.length === 0 && strokes.length === 0)) return undefined;
    const timer = setTimeout(() => {
      if (!writeAutosave(docId, fields, strokes)) return;
      setWritten((n) => n + 1);
      setSaved(true);
      if (markTimer.current) clearTimeout(markTimer.current);
      markTimer.current = setTimeout(() => setSaved(false), kSavedMarkMs);
    }, kAutosaveDelayMs);
    return () => clearTimeout(timer);
  }, [enabled, docId, fields, strokes]);

  useEffect(
    () => () => {
      if (markTimer.current) clearTimeout(markTimer.current);
    },
    [],
  );
  return { saved, written };
}
