// The layout's count of votes under way that the teacher has not answered yet: read when the
// layout opens, every 30 seconds and whenever the votes page reports a change.
import { useCallback, useEffect } from 'react';
import { apiFetch } from '../session/api';
import { countUnansweredOpen } from './votes';

const kPollMs = 30_000;

export function useVoteBadge(poll: boolean, setCount: (count: number) => void): () => void {
  const recount = useCallback(async () => {
    try {
      const response = await apiFetch('/api/plugins/schoolevents/votings', { method: 'GET' });
      if (!response.ok) throw new Error(`status ${response.status}`);
      setCount(countUnansweredOpen(await response.json(), new Date()));
    } catch (err) {
      console.error('Failed to fetch votes:', err);
    }
  }, [setCount]);

  useEffect(() => {
    if (!poll) return;
    void recount();
    const timer = window.setInterval(() => void recount(), kPollMs);
    return () => window.clearInterval(timer);
  }, [poll, recount]);

  return useCallback(() => void recount(), [recount]);
}
