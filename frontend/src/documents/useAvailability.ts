import { useEffect, useState } from 'react';
import { App } from '../bridge';

// The answer of an availability check asked once at mount; unset while it is not there or when
// the call fails (no message then).
export function useAvailability<T>(operation: string): T | null {
  const [record, setRecord] = useState<T | null>(null);
  useEffect(() => {
    let live = true;
    const call = App[operation];
    if (!call) return;
    call()
      .then((answer: T) => {
        if (live && answer) setRecord(answer);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [operation]);
  return record;
}
