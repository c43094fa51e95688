import { useCallback, useEffect, useState } from 'react';
import type { VelmoraUser } from '../editor/editorTypes';
import { velmoraApi } from './velmoraApi';
import { draftRow, type DraftRow, type ReceivedEntry, type SentDoc } from './velmoraRecords';
import { getLocalVelmoraDrafts } from '../calls';

export const kVelmoraUpdated = 'velmora_updated';

export function announceVelmoraUpdated() {
  window.dispatchEvent(new Event(kVelmoraUpdated));
}

// The page's lists. A failing load keeps the previous list and is only logged.
export function useVelmoraLists(isTeacher: boolean) {
  const [docs, setDocs] = useState<SentDoc[]>([]);
  const [pendingDocs, setPendingDocs] = useState<ReceivedEntry[]>([]);
  const [allUsers, setAllUsers] = useState<VelmoraUser[]>([]);
  const [localDrafts, setLocalDrafts] = useState<DraftRow[]>([]);

  const fetchDocs = useCallback(async () => {
    if (!isTeacher) return;
    try {
      setDocs(await velmoraApi.sentDocs());
    } catch (err) {
      console.error('Failed to load sent velmora documents:', err);
    }
  }, [isTeacher]);

  const fetchPendingDocs = useCallback(async () => {
    try {
      setPendingDocs(await velmoraApi.received());
    } catch (err) {
      console.error('Failed to load received velmora documents:', err);
    }
  }, []);

  const fetchUsers = useCallback(async () => {
    try {
      setAllUsers(await velmoraApi.users());
    } catch (err) {
      console.error('Failed to load the user list:', err);
    }
  }, []);

  const fetchLocalDrafts = useCallback(async () => {
    if (!isTeacher) return;
    try {
      const items: Array<{ id: string; title: string; fields_json: string; updated_at: string }> | null = await getLocalVelmoraDrafts();
      setLocalDrafts((items ?? []).map(draftRow));
    } catch (err) {
      console.error('Failed to load local velmora drafts:', err);
    }
  }, [isTeacher]);

  const reloadAll = useCallback(() => Promise.all([fetchDocs(), fetchPendingDocs(), fetchLocalDrafts()]).then(() => {}), [fetchDocs, fetchPendingDocs, fetchLocalDrafts]);

  useEffect(() => {
    void fetchPendingDocs();
    void fetchUsers();
    void fetchDocs();
    void fetchLocalDrafts();
  }, [fetchPendingDocs, fetchUsers, fetchDocs, fetchLocalDrafts]);

  useEffect(() => {
    const onUpdated = () => {
      void fetchDocs();
      void fetchPendingDocs();
    };
    window.addEventListener(kVelmoraUpdated, onUpdated);
    return () => window.removeEventListener(kVelmoraUpdated, onUpdated);
  }, [fetchDocs, fetchPendingDocs]);

  return { docs, pendingDocs, allUsers, localDrafts, fetchDocs, fetchPendingDocs, fetchLocalDrafts, reloadAll };
}
