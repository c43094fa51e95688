import { useEffect, useRef } from 'react';
import { EventsOn } from '../bridge';

// Listens to a back-end event while the component lives; the latest callback is always used.
export function useBackendEvent(name: string, callback: (payload: any) => void) {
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
