import { useCallback, useEffect, useRef, useState } from 'react';
import type { KnowledgeItem } from './knowledgeDocs';
import { getWikiSynthesisStatus, triggerWikiSynthesis } from './calls';

const kPollMs = 5000;

export type WikiStatuses = Record<string, string>;

function inProgress(status: string | undefined): boolean {
  return status === 'pending' || status === 'processing';
}

async function statusOf(id: string): Promise<string> {
  try {
    const status = await getWikiSynthesisStatus(id);
    return typeof status === 'string' ? status : 'none';
  } catch {
    return 'none';
  }
}

// Each listed document's wiki status other than "none", asked again every 5 s while any is
// pending or processing; `onChanged` runs after a poll that saw a change.
export function useWikiStatuses(docs: KnowledgeItem[], onChanged: () => void) {
  const [statuses, setStatuses] = useState<WikiStatuses>({});
  const changed = useRef(onChanged);
  changed.current = onChanged;

  useEffect(() => {
    let live = true;
    void (async () => {
      const next: WikiStatuses = {};
      for (const doc of docs) {
        const status = await statusOf(doc.id);
        if (status !== 'none') next[doc.id] = status;
      }
      if (live) setStatuses(next);
    })();
    return () => {
      live = false;
    };
  }, [docs]);

  const polling = Object.values(statuses).some(inProgress);
  useEffect(() => {
    if (!polling) return;
    let live = true;
    const timer = setInterval(async () => {
      const ids = Object.entries(statuses)
        .filter(([, s]) => inProgress(s))
        .map(([id]) => id);
      const updates: WikiStatuses = {};
      for (const id of ids) {
        const status = await statusOf(id);
        if (status !== statuses[id]) updates[id] = status;
      }
      if (!live || Object.keys(updates).length === 0) return;
      setStatuses((current) => {
        const next = { ...current };
        for (const [id, s] of Object.entries(updates)) {
          if (s === 'none') delete next[id];
          else next[id] = s;
        }
        return next;
      });
      changed.current();
    }, kPollMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [polling, statuses]);

  const retry = useCallback(async (id: string) => {
    try {
      await triggerWikiSynthesis(id);
      setStatuses((current) => ({ ...current, [id]: 'pending' }));
    } catch (err) {
      console.error('Failed to retry the wiki synthesis', err);
    }
  }, []);

  return { statuses, retry };
}
