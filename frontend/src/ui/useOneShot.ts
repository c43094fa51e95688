// An action that sends one write per press: presses while its request runs are ignored, and
// `running` lets the button show itself disabled meanwhile. The guard is a ref, so a second press
// that arrives before the page has re-rendered is ignored too.
//
// With `keyOf`, presses are told apart by key (one card's "저장" does not hold back another's);
// `runningFor` then answers for one key.
import { useCallback, useRef, useState } from 'react';

export interface OneShot<A extends unknown[]> {
  run(...args: A): Promise<void>;
  // For a form's submit event: keeps the page where it is and runs the action without arguments.
  submit(event: { preventDefault(): void }): void;
  // True while any press of this action runs.
  running: boolean;
  runningFor(...args: A): boolean;
}

export function useOneShot<A extends unknown[]>(
  action: (...args: A) => Promise<unknown> | unknown,
  keyOf: (...args: A) => string = () => '',
): OneShot<A> {
  const [active, setActive] = useState<ReadonlySet<string>>(new Set());
  const busy = useRef(new Set<string>());
  // The latest action, so a press always sees the page's current state.
  const latest = useRef({ action, keyOf });
  latest.current = { action, keyOf };

  const run = useCallback(async (...args: A) => {
    const key = latest.current.keyOf(...args);
    if (busy.current.has(key)) return;
    busy.current.add(key);
    setActive(new Set(busy.current));
    try {
      await latest.current.action(...args);
    } finally {
      busy.current.delete(key);
      setActive(new Set(busy.current));
    }
  }, []);

  const submit = useCallback(
    (event: { preventDefault(): void }) => {
      event.preventDefault();
      void run(...([] as unknown as A));
    },
    [run],
  );

  const runningFor = (...args: A) => active.has(keyOf(...args));
  return { run, submit, running: active.size > 0, runningFor };
}
