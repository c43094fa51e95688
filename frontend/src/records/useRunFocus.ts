// A run's cancel button takes the place of its start button while the run lasts: the focus goes to
// the cancel button when the run starts and back to the start button when it ends or is
// cancelled, unless the teacher has moved it elsewhere meanwhile (a text box being typed in).
import { useEffect, useRef } from 'react';

export function useRunFocus(running: boolean) {
  const start = useRef<HTMLButtonElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const was = useRef(running);
  useEffect(() => {
    if (was.current === running) return;
    was.current = running;
    const active = document.activeElement;
    const left = running ? start.current : cancel.current;
    const lost = !active || active === document.body || !active.isConnected || active === left;
    if (lost) (running ? cancel : start).current?.focus();
  }, [running]);
  return { start, cancel };
}
