import { useEffect } from 'react';
import type { AppMode, UserRecord } from '../ui/user';
import { checkConnection } from './calls';

const kRecheckMs = 3000;

// The school user's offline mark follows the server: a "server-offline" is checked again a
// moment later, and only a server still down marks the user offline.
export function useOfflineMark(mode: AppMode | null | undefined, setUser: (update: (u: UserRecord | null) => UserRecord | null) => void) {
  useEffect(() => {
    if (mode !== 'school') return;
    let stopped = false;
    let pending: ReturnType<typeof setTimeout> | undefined;
    let round = 0;
    const mark = (offline: boolean) => setUser((u) => (u && u.isOffline !== offline ? { ...u, isOffline: offline } : u));

    const onOffline = () => {
      if (pending !== undefined) return;
      const mine = ++round;
      pending = setTimeout(async () => {
        let up = false;
        try {
          up = (await checkConnection()) === true;
        } catch {
          up = false;
        }
        if (stopped || mine !== round) return;
        pending = undefined;
        if (up) window.dispatchEvent(new Event('server-online'));
        else mark(true);
      }, kRecheckMs);
    };
    const onOnline = () => {
      round++;
      clearTimeout(pending);
      pending = undefined;
      mark(false);
    };
    window.addEventListener('server-offline', onOffline);
    window.addEventListener('server-online', onOnline);
    return () => {
      stopped = true;
      clearTimeout(pending);
      window.removeEventListener('server-offline', onOffline);
      window.removeEventListener('server-online', onOnline);
    };
  }, [mode, setUser]);
}
