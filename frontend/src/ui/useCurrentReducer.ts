// A reducer whose latest state is at hand at once: dispatch gives the state it made, so an action
// can be followed by the save of exactly what it produced, and `current` reads it in callbacks.
import { useCallback, useRef, useState } from 'react';

export function useCurrentReducer<S, A>(reducer: (state: S, action: A) => S, initial: S) {
  const [state, setState] = useState(initial);
  const latest = useRef(initial);
  const dispatch = useCallback(
    (action: A): S => {
      const next = reducer(latest.current, action);
      if (next !== latest.current) {
        latest.current = next;
        setState(next);
      }
      return next;
    },
    [reducer],
  );
  const current = useCallback(() => latest.current, []);
  return [state, dispatch, current] as const;
}
