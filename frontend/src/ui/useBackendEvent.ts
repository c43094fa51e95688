import { useEffect, useRef } from 'react';
import { EventsOn } from '../bridge';
import type { Events } from '../bridge/operations.gen';

// Listens to a back-end event while the component lives; the latest callback is always used.
export function useBackendEvent<K extends keyof Events>(name: K, callback: (payload: Events[K]) => void) {
  const latest = useRef(callback);
  latest.current = callback;
  useEffect(() => EventsOn(name, (payload) => latest.current(payload)), [name]);
}

// The same for a window event of the page.
export function useWindowEvent(name: string, callback: (event: Event) => void) {
  const latest = useRef(callback);
  latest.current = callback;
  useEffect(() => {
    const listener = (event: Event) => latest.current(event);
    window.addEventListener(name, listener);
    return () => window.removeEventListener(name, listener);
  }, [name]);
}
