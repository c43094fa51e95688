import { useMemo, useRef } from 'react';
import { velmoraActions, type VelmoraControls, type VelmoraState } from './velmoraActions';

export type VelmoraSetters = Omit<VelmoraControls, 'current' | 'confirm' | 'lists'>;

// The page's operations over its state; a reply that comes late reads the state as it is then.
// The setters are taken once: React's state setters never change.
export function useVelmoraActions(state: VelmoraState, setters: VelmoraSetters, confirm: VelmoraControls['confirm'], lists: VelmoraControls['lists']) {
  const latest = useRef(state);
  latest.current = state;
  const fixed = useRef(setters);
  return useMemo(
    () => velmoraActions({ ...fixed.current, current: () => latest.current, confirm, lists }),
    [confirm, lists],
  );
}
