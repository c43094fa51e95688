import { useEffect, useState } from 'react';
import { offers } from '../bridge';
import { checkHancom, checkOfficeStatus } from './calls';

const kChecks = { CheckOfficeStatus: checkOfficeStatus, CheckHancom: checkHancom };

// The answer of an availability check asked once at mount; unset while it is not there or when
// the call fails (no message then).
type Checks = typeof kChecks;
type Answer<K extends keyof Checks> = Awaited<ReturnType<Checks[K]>>;

export function useAvailability<K extends keyof Checks>(operation: K): Answer<K> | null {
  const [record, setRecord] = useState<Answer<K> | null>(null);
  useEffect(() => {
    let live = true;
    if (!offers(operation)) return;
    (kChecks[operation] as () => Promise<Answer<K>>)()
      .then((answer) => {
        if (live && answer) setRecord(answer);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [operation]);
  return record;
}
