import { useEffect, useRef } from 'react';
import * as api from '../../session/api';
import type { Field, Stroke } from '../editor/editorTypes';
import { LiveSync, type SocketLike, type SyncDeps } from './liveSync';
import { velmoraApi } from './velmoraApi';

export const liveSyncDeps: SyncDeps = {
  apiBase: () => api.API_BASE,
  getToken: api.getToken,
  tokenWillExpireSoon: api.tokenWillExpireSoon,
  refreshAccessToken: api.refreshAccessToken,
  openSocket: (url) => new WebSocket(url) as unknown as SocketLike,
  postSync: (docId, body) => velmoraApi.sync(docId, body),
  announceExpired: () => window.dispatchEvent(new CustomEvent('session-expired', { detail: { source: 'velmora-sync' } })),
};

export interface LiveSyncOptions {
  // On while the signer view shows a shared document that has an id.
  enabled: boolean;
  docId: string | number | undefined;
  userId: string | number | undefined;
  fields: Field[];
  strokes: Stroke[];
  setFields(fields: Field[]): void;
  setStrokes(strokes: Stroke[]): void;
  // The synced state the document was opened with.
  lastSynced: string | null;
  deps?: SyncDeps;
}

export function useLiveSync(o: LiveSyncOptions) {
  const sync = useRef<LiveSync | null>(null);
  const apply = useRef({ setFields: o.setFields, setStrokes: o.setStrokes });
  apply.current = { setFields: o.setFields, setStrokes: o.setStrokes };
  const opened = useRef(o.lastSynced);
  opened.current = o.lastSynced;
  const deps = o.deps ?? liveSyncDeps;

  useEffect(() => {
    if (!o.enabled || o.docId === undefined || o.docId === null || o.docId === '') return undefined;
    const live = new LiveSync(
      o.docId,
      o.userId,
      (snapshot) => {
        apply.current.setFields(snapshot.fields);
        apply.current.setStrokes(snapshot.strokes);
      },
      deps,
      opened.current,
    );
    sync.current = live;
    live.start();
    return () => {
      live.stop();
      if (sync.current === live) sync.current = null;
    };
  }, [o.enabled, o.docId, o.userId, deps]);

  useEffect(() => {
    sync.current?.localChange(o.fields, o.strokes);
  }, [o.fields, o.strokes]);
}
