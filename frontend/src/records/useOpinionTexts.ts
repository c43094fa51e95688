// The current opinion texts of the page: read with the roster, kept in step with every save.
import { useCallback, useEffect, useRef, useState } from 'react';
import { currentText, withText, type OpinionRecord } from './opinionDraft';
import { getOpinionRecords, saveOpinionRecord } from './calls';

export interface OpinionTexts {
  loading: boolean;
  // The text the page shows.
  textOf(studentId: string): string;
  // The text as of the last change, for a caller that outlives the render (the drafting run).
  latestTextOf(studentId: string): string;
  // Saves the text as the student's current text and shows it; rejects with the failure.
  save(studentId: string, content: string): Promise<void>;
  // Shows a text that is already saved.
  put(studentId: string, content: string): void;
}

export function useOpinionTexts(reloadKey: unknown, enabled: boolean): OpinionTexts {
  const [list, setList] = useState<OpinionRecord[]>([]);
  // Loading from the first render, so the empty-class notice does not flash before the texts come.
  const [loading, setLoading] = useState(enabled);
  const latest = useRef<OpinionRecord[]>([]);

  const update = useCallback((next: (l: OpinionRecord[]) => OpinionRecord[]) => {
    latest.current = next(latest.current);
    setList(latest.current);
  }, []);

  useEffect(() => {
    let live = true;
    if (!enabled) {
      setLoading(false);
      return;
    }
    setLoading(true);
    getOpinionRecords()
      .then((records) => {
        if (live && records !== null && records !== undefined) update(() => (Array.isArray(records) ? records : []));
      })
      .catch((err) => console.error('[opinion] GetOpinionRecords failed:', err))
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [reloadKey, enabled, update]);

  const put = useCallback((id: string, content: string) => update((l) => withText(l, id, content)), [update]);
  const save = useCallback(
    async (id: string, content: string) => {
      await saveOpinionRecord(id, content);
      put(id, content);
    },
    [put],
  );
  const textOf = (id: string) => currentText(list, id);
  const latestTextOf = useCallback((id: string) => currentText(latest.current, id), []);

  return { loading, textOf, latestTextOf, save, put };
}
