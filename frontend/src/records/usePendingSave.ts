// A save that waits until changes stop for a while. Each change brings its own save, which has
// already captured what it writes and where; a later change to the same place replaces it, a
// change to another place first writes the pending one, and leaving the page writes it at once.
import { useCallback, useEffect, useRef } from 'react';

// A save may give the promise of its write; `settle` waits for it.
type Save = () => unknown;

interface Pending {
  place: string;
  save: Save;
  timer: ReturnType<typeof setTimeout>;
}

export function usePendingSaves(delayMs: number) {
  const pending = useRef<Pending | null>(null);
  // The write started last for each place, until it ends.
  const writing = useRef(new Map<string, Promise<unknown>>());

  const run = useCallback((place: string, save: Save) => {
    // The save starts at once; only its end is awaited. Its failure is its own to report.
    const done: Promise<unknown> = Promise.resolve(save())
      .catch(() => {})
      .finally(() => {
        if (writing.current.get(place) === done) writing.current.delete(place);
      });
    writing.current.set(place, done);
  }, []);

  const flush = useCallback(() => {
    const p = pending.current;
    if (!p) return;
    pending.current = null;
    clearTimeout(p.timer);
    run(p.place, p.save);
  }, [run]);

  const schedule = useCallback(
    (place: string, save: Save) => {
      if (pending.current && pending.current.place !== place) flush();
      if (pending.current) clearTimeout(pending.current.timer);
      const next: Pending = {
        place,
        save,
        timer: setTimeout(() => {
          if (pending.current === next) pending.current = null;
          run(place, save);
        }, delayMs),
      };
      pending.current = next;
    },
    [delayMs, flush, run],
  );

  // Writes the place's pending save now; resolves once every write of the place has ended, so a
  // write that must follow them cannot be overtaken.
  const settle = useCallback(
    async (place: string) => {
      if (pending.current?.place === place) flush();
      await writing.current.get(place);
    },
    [flush],
  );

  useEffect(() => flush, [flush]);

  return { schedule, settle };
}

export function usePendingSave(delayMs: number) {
  return usePendingSaves(delayMs).schedule;
}
