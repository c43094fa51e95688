import { useEffect, useState } from 'react';
import { offers } from '../bridge';
import { checkHancom, checkOfficeStatus } from './calls';

const kChecks = { CheckOfficeStatus: checkOfficeStatus, CheckHancom: checkHancom };

// The answer of an availability check asked once at mount; unset while it is not there or when
// the call fails (no message then).
export function useAvailability<T>(operation: keyof typeof kChecks): T | null {
  const [record, setRecord] = useState<T | null>(null);
  useEffect(() => {
    let live = true;
    if (!offers(operation)) return;
    kChecks[operation]()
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
