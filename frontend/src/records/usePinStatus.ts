// The students' device registrations as the sync server knows them, asked every 5 seconds while
// the page lists students.
import { useEffect, useState } from 'react';
import { relayFetch, SYNC_RELAY } from '../session/api';
import { getSchoolCode } from './calls';

const kPollMs = 5000;

async function pinStatus(): Promise<Record<string, boolean> | null> {
  const code = await getSchoolCode();
  if (typeof code !== 'string' || code === '') return null;
  const response = await relayFetch(`${SYNC_RELAY}/api/sync/student/pin/status/${encodeURIComponent(code)}`);
  if (!response.ok) return null;
  const reply = await response.json();
  if (reply?.ok === true && reply.status && typeof reply.status === 'object' && !Array.isArray(reply.status)) return reply.status;
  return null;
}

export function usePinStatus(studentCount: number, listVersion: unknown) {
  const [status, setStatus] = useState<Record<string, boolean>>({});

  useEffect(() => {
    if (studentCount === 0) return;
    let live = true;
    const ask = async () => {
      try {
        const next = await pinStatus();
        if (live && next) setStatus(next);
      } catch (err) {
        console.error('[studentmgmt] PIN status failed:', err);
      }
    };
    void ask();
    const timer = window.setInterval(() => void ask(), kPollMs);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [studentCount, listVersion]);

  const setEntry = (key: string, value: boolean) => setStatus((m) => ({ ...m, [key]: value }));
  return { status, setEntry };
}
