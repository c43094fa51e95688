// A save that waits until changes stop for a while. Each change brings its own save, which has
// already captured what it writes and where; a later change to the same place replaces it, a
// change to another place first writes the pending one, and leaving the page writes it at once.
import { useCallback, useEffect, useRef } from 'react';

interface Pending {
  place: string;
  save: () => void;
  timer: ReturnType<typeof setTimeout>;
}

export function usePendingSave(delayMs: number) {
  const pending = useRef<Pending | null>(null);

  const flush = useCallback(() => {
    const p = pending.current;
    if (!p) return;
    pending.current = null;
    clearTimeout(p.timer);
    p.save();
  }, []);

  const schedule = useCallback(
    (place: string, save: () => void) => {
      if (pending.current && pending.current.place !== place) flush();
      if (pending.current) clearTimeout(pending.current.timer);
      const next: Pending = {
        place,
        save,
        timer: setTimeout(() => {
          if (pending.current === next) pending.current = null;
          save();
        }, delayMs),
      };
      pending.current = next;
    },
    [delayMs, flush],
  );

  useEffect(() => flush, [flush]);

  return schedule;
}
