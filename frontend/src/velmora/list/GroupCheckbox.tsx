import { useEffect, useRef } from 'react';
import type { TickState } from './recipientTree';

export function GroupCheckbox({ state, label, onToggle }: { state: TickState; label: string; onToggle(): void }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = state === 'some';
  }, [state]);
  return <input ref={box} type="checkbox" aria-label={label} checked={state === 'all'} onChange={onToggle} onClick={(e) => e.stopPropagation()} />;
}
