import { useCallback, useEffect, useRef, useState } from 'react';
import { differsFromRecord, getAutosave, hasRestorableAutosave, autosaveKey, writeAutosave } from './autosave';
import type { Field, Stroke } from './editorTypes';

const kAutosaveDelayMs = 3000;
const kSavedMarkMs = 1500;

interface Opening {
  key: string;
  // A record left by an earlier run that holds something else than the document opened with.
  offer: boolean;
  // Whether the teacher has changed something since the document opened.
  touched: boolean;
}

function openingOf(docId: string | number | null | undefined, fields: Field[], strokes: Stroke[]): Opening {
  const record = hasRestorableAutosave(docId) ? getAutosave(docId) : null;
  return { key: autosaveKey(docId), offer: record !== null && differsFromRecord(record, fields, strokes), touched: false };
}

// The autosave of the document being edited. A record that differs from what the document opened
// with (left by a crash or a window closed mid-fill) is offered back, and nothing is written over
// it until the teacher changes something: opening a document never erases the record. After a
// change the fields and strokes are written 3 s after the last one; `saved` marks 1.5 s after
// each write.
export function useAutosave(docId: string | number | null | undefined, fields: Field[], strokes: Stroke[], editable: boolean) {
  const [opening, setOpening] = useState(() => openingOf(docId, fields, strokes));
  const [saved, setSaved] = useState(false);
  const markTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // Another document opened in the same editor starts over.
  let current = opening;
  if (opening.key !== autosaveKey(docId)) {
    current = openingOf(docId, fields, strokes);
    setOpening(current);
  }
  const { key, touched } = current;

  useEffect(() => {
    if (!touched || (fields.length === 0 && strokes.length === 0)) return undefined;
    const timer = setTimeout(() => {
      if (!writeAutosave(docId, fields, strokes)) return;
      // The record is this opening's own now: nothing earlier is left to offer.
      setOpening((o) => (o.key === key && o.offer ? { ...o, offer: false } : o));
      setSaved(true);
      if (markTimer.current) clearTimeout(markTimer.current);
      markTimer.current = setTimeout(() => setSaved(false), kSavedMarkMs);
    }, kAutosaveDelayMs);
    return () => clearTimeout(timer);
  }, [touched, key, docId, fields, strokes]);

  useEffect(
    () => () => {
      if (markTimer.current) clearTimeout(markTimer.current);
    },
    [],
  );

  const touch = useCallback(() => setOpening((o) => (o.touched ? o : { ...o, touched: true })), []);
  // The record was taken back into the editor.
  const restored = useCallback(() => setOpening((o) => ({ ...o, offer: false, touched: true })), []);
  return { saved, offer: current.offer && editable, touch, restored };
}
