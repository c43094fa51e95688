import { useEffect, useState } from 'react';
import { serverHost } from './api';
import { checkConnection } from './calls';

export type ConnectionStatus = 'idle' | 'checking' | 'connected' | 'error';

const kSchoolPort = 5200;
const kFirstProbeMs = 500;
const kProbeEveryMs = 5000;

// The school server's base address for what the teacher typed.
export function schoolBase(address: string | null | undefined): string {
  return `http://${serverHost(address)}:${kSchoolPort}`;
}

// Watches the school server at the typed address: points the back end at it, then asks
// CheckConnection shortly after and every few seconds, until the address changes or the screen
// goes. The first result after a change, and every change of result, is announced to the page.
export function useConnectionProbe(address: string, pointBackEndAt: (base: string) => void): ConnectionStatus {
  const [status, setStatus] = useState<ConnectionStatus>('idle');

  useEffect(() => {
    let stopped = false;
    let last: boolean | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    setStatus('checking');
    pointBackEndAt(schoolBase(address));

    const probe = async () => {
      let up = false;
      try {
        up = (await checkConnection()) === true;
      } catch {
        up = false;
      }
      if (stopped) return;
      setStatus(up ? 'connected' : 'error');
      if (up !== last) {
        last = up;
        window.dispatchEvent(new Event(up ? 'server-online' : 'server-offline'));
      }
      timer = setTimeout(() => void probe(), kProbeEveryMs);
    };
    timer = setTimeout(() => void probe(), kFirstProbeMs);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
    // Only the address restarts the probe; the sender is the screen's own, stable one.
  }, [address]);

  return status;
}
