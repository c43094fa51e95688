import { useCallback, useEffect, useRef, useState } from 'react';
import * as api from '../../session/api';
import type { Field, Stroke } from '../editor/editorTypes';
import { toast } from 'sonner';
import { kSignedByOtherMessage } from '../editor/fieldOps';
import { LiveSync, type SocketLike, type SyncDeps, type SyncStatus } from './liveSync';
import { parseDoc } from './syncMerge';
import { velmoraApi } from './velmoraApi';

export const liveSyncDeps: SyncDeps = {
  // The socket opens on the program's relay, which connects to the school server it holds.
  apiBase: () => api.relaySocketBase().replace(/^ws/, 'http'),
  getToken: api.getToken,
  tokenWillExpireSoon: api.tokenWillExpireSoon,
  refreshAccessToken: api.refreshAccessToken,
  openSocket: (url) => new WebSocket(url) as unknown as SocketLike,
  async postSync(docId, body, signal) {
    const response = await velmoraApi.sync(docId, body, signal);
    if (!response.ok) throw new Error(`sync: ${response.status}`);
  },
  async readShared(docId, signal) {
    const entry = (await velmoraApi.received(signal)).find((e) => String(e.id) === String(docId));
    return parseDoc(entry?.shared_state_json);
  },
  announceExpired: () => window.dispatchEvent(new CustomEvent('session-expired', { detail: { source: 'velmora-sync' } })),
};

export interface LiveSyncOptions {
  // On while the signer view shows a shared document that has an id.
  enabled: boolean;
  docId: string | number | undefined;
  userId: string | number | undefined;
  fields: Field[];
  strokes: Stroke[];
  setFields(update: (fields: Field[]) => Field[]): void;
  setStrokes(update: (strokes: Stroke[]) => Stroke[]): void;
  // The synced state the document was opened with.
  lastSynced: string | null;
  // The field order of the document as sent.
  order?: readonly string[];
  deps?: SyncDeps;
}

export interface LiveSyncHandle {
  // 'connecting' while off as well.
  status: SyncStatus;
  // Reads and merges the server's state now; resolves, never rejects, when it is done or failed.
  catchUp(): Promise<void>;
}

// Runs the live sync of the document shown; its status drives the tag above the document.
export function useLiveSync(o: LiveSyncOptions): LiveSyncHandle {
  const sync = useRef<LiveSync | null>(null);
  const apply = useRef({ setFields: o.setFields, setStrokes: o.setStrokes });
  apply.current = { setFields: o.setFields, setStrokes: o.setStrokes };
  const opened = useRef({ lastSynced: o.lastSynced, order: o.order });
  opened.current = { lastSynced: o.lastSynced, order: o.order };
  const [status, setStatus] = useState<SyncStatus>('connecting');
  const deps = o.deps ?? liveSyncDeps;

  useEffect(() => {
    if (!o.enabled || o.docId === undefined || o.docId === null || o.docId === '') return undefined;
    const live = new LiveSync(
      o.docId,
      o.userId,
      (change) => {
        // Merged against the editor's state as the update finds it, so an edit made since
        // the frame came in is kept.
        apply.current.setFields((current) => change.fields(current));
        apply.current.setStrokes((current) => change.strokes(current));
      },
      deps,
      { ...opened.current, onStatus: setStatus, onSignatureRefused: () => toast.error(kSignedByOtherMessage) },
    );
    sync.current = live;
    // A sign-in that has run out ends every sync, whoever noticed it.
    const expired = () => live.stop();
    window.addEventListener('session-expired', expired);
    live.start();
    return () => {
      window.removeEventListener('session-expired', expired);
      live.stop();
      setStatus('connecting');
      if (sync.current === live) sync.current = null;
    };
  }, [o.enabled, o.docId, o.userId, deps]);

  useEffect(() => {
    sync.current?.localChange(o.fields, o.strokes);
  }, [o.fields, o.strokes]);

  const catchUp = useCallback(async () => {
    await sync.current?.catchUp();
  }, []);
  return { status, catchUp };
}
