// Live sync of a shared document between its signers over the school server's socket: a remote
// snapshot is merged with the editor's own state (see syncMerge), local changes are posted 200 ms
// after the last one, always as the newest state the editor has shown. The socket address
// carries the token, so it is never logged.
import type { Field, Stroke } from '../editor/editorTypes';
import { markEdits, mergeFields, mergeStrokes, sameState, type Snapshot } from './syncMerge';

export type { Snapshot };

export interface SocketLike {
  readyState: number;
  onopen: ((e: Event) => void) | null;
  onmessage: ((e: { data: unknown }) => void) | null;
  onclose: ((e: Event) => void) | null;
  onerror: ((e: Event) => void) | null;
  close(): void;
}

export interface SyncDeps {
  apiBase(): string;
  getToken(): Promise<string>;
  tokenWillExpireSoon(seconds: number): Promise<boolean>;
  refreshAccessToken(): Promise<boolean>;
  openSocket(url: string): SocketLike;
  postSync(docId: string | number, body: { kind: string; data: unknown }): Promise<unknown>;
  announceExpired(): void;
}

// A remote snapshot, to be merged into the editor's state as it is when the update runs.
export interface RemoteChange {
  snapshot: Snapshot;
  fields(current: readonly Field[]): Field[];
  strokes(current: readonly Stroke[]): Stroke[];
}

export interface SyncOptions {
  // The state the document opened with, as text; null when there was none.
  lastSynced?: string | null;
  // The field order of the document as sent, which merged field lists keep.
  order?: readonly string[];
  // Whether the socket is open: the "실시간 공유 중" tag follows it.
  onLive?(live: boolean): void;
}

const kLocalDelayMs = 200;
const kRefusedRetryMs = 500;
const kReconnectMs = 3000;
const kMaxRefusals = 2;

export function socketAddress(apiBase: string, token: string): string {
  return `${apiBase.replace(/^http/, 'ws')}/ws/connect?token=${encodeURIComponent(token)}`;
}

// A snapshot as sent or stored; a missing or malformed list reads as empty.
function toSnapshot(value: { fields?: unknown; strokes?: unknown } | null | undefined): Snapshot {
  return {
    fields: Array.isArray(value?.fields) ? value.fields : [],
    strokes: Array.isArray(value?.strokes) ? value.strokes : [],
  };
}

function readSnapshot(text: string | null | undefined): Snapshot | null {
  if (!text) return null;
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' ? toSnapshot(value) : null;
  } catch {
    return null;
  }
}

export class LiveSync {
  private socket: SocketLike | null = null;
  private stopped = false;
  private refusals = 0;
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private localTimer: ReturnType<typeof setTimeout> | null = null;
  // The last state posted or heard: a local state equal to it has nothing to send.
  private synced: Snapshot | null;
  // The last state heard from the others (or opened): what every side is known to have seen.
  private base: Snapshot | null;
  // The editor's newest state, the one a post carries.
  private current: Snapshot | null = null;
  private live = false;

  constructor(
    private readonly docId: string | number,
    private readonly userId: string | number | undefined,
    private readonly onRemote: (change: RemoteChange) => void,
    private readonly deps: SyncDeps,
    private readonly options: SyncOptions = {},
  ) {
    this.synced = readSnapshot(options.lastSynced);
    this.base = this.synced;
  }

  start() {
    void this.connect();
  }

  stop() {
    this.stopped = true;
    this.setLive(false);
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.cancelPost();
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onopen = null;
      socket.onclose = null;
      socket.onmessage = null;
      socket.onerror = null;
      socket.close();
    }
  }

  // Called on every change of the editor's fields or strokes, a merged remote snapshot included.
  localChange(fields: readonly Field[], strokes: readonly Stroke[]) {
    if (this.stopped) return;
    const state = { fields: [...fields], strokes: [...strokes] };
    this.current = state;
    if (!this.base) this.base = state;
    this.cancelPost();
    if (this.synced && sameState(state, this.synced)) return;
    this.localTimer = setTimeout(() => {
      this.localTimer = null;
      if (this.stopped || !this.current) return;
      const data = { fields: this.marked(this.current.fields), strokes: this.current.strokes };
      this.synced = data;
      void this.sendSync('snapshot', data);
    }, kLocalDelayMs);
  }

  private cancelPost() {
    if (this.localTimer) clearTimeout(this.localTimer);
    this.localTimer = null;
  }

  // The fields with their edit marks; a field that differs from `reference` was edited here.
  private marked(fields: readonly Field[], reference: Snapshot | null = this.synced ?? this.base): Field[] {
    return markEdits(fields, reference?.fields ?? [], String(this.userId ?? ''), Date.now());
  }

  private setLive(live: boolean) {
    if (this.live === live) return;
    this.live = live;
    this.options.onLive?.(live);
  }

  private applyRemote(snapshot: Snapshot) {
    const base = this.base ?? { fields: [], strokes: [] };
    const reference = this.synced ?? this.base;
    const marked = (fields: readonly Field[]) => this.marked(fields, reference);
    const order = this.options.order ?? [];
    // A pending post would carry the state from before this snapshot; the merged state the
    // editor reports next is posted instead, when it holds anything the snapshot lacks.
    this.cancelPost();
    this.onRemote({
      snapshot,
      fields: (current) => mergeFields(base.fields, marked(current), snapshot.fields, order),
      strokes: (current) => mergeStrokes(base.strokes, current, snapshot.strokes),
    });
    this.base = snapshot;
    this.synced = snapshot;
  }

  private async sendSync(kind: string, data: unknown) {
    try {
      await this.deps.postSync(this.docId, { kind, data });
    } catch {
      // the next change sends the whole state again
    }
  }

  private later(ms: number, run: () => void) {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.stopped) run();
    }, ms);
    this.timers.add(timer);
  }

  private expire() {
    this.deps.announceExpired();
    this.stop();
  }

  private async connect() {
    if (this.stopped) return;
    if ((await this.deps.tokenWillExpireSoon(60)) && !(await this.deps.refreshAccessToken())) {
      if (!this.stopped) this.expire();
      return;
    }
    const token = await this.deps.getToken();
    if (this.stopped || !token) return;
    let socket: SocketLike;
    try {
      socket = this.deps.openSocket(socketAddress(this.deps.apiBase(), token));
    } catch {
      this.later(kReconnectMs, () => void this.connect());
      return;
    }
    this.socket = socket;
    let refused = false;
    socket.onopen = () => {
      if (!this.stopped && this.socket === socket) this.setLive(true);
    };
    socket.onmessage = (e) => {
      if (this.onFrame(e.data)) refused = true;
    };
    socket.onerror = () => socket.close();
    socket.onclose = () => {
      if (this.stopped || this.socket !== socket) return;
      this.socket = null;
      this.setLive(false);
      if (!refused) {
        this.later(kReconnectMs, () => void this.connect());
        return;
      }
      this.refusals += 1;
      if (this.refusals > kMaxRefusals) {
        this.expire();
        return;
      }
      this.later(kRefusedRetryMs, () => {
        void this.deps.refreshAccessToken().then((ok) => {
          if (this.stopped) return;
          if (ok) void this.connect();
          else this.expire();
        });
      });
    };
  }

  // True when the frame refuses the token.
  private onFrame(data: unknown): boolean {
    let frame: Record<string, any>;
    try {
      frame = JSON.parse(String(data));
    } catch {
      return false;
    }
    if (!frame || typeof frame !== 'object') return false;
    if (typeof frame.error === 'string' && frame.error.toLowerCase().includes('token')) return true;
    if (frame.type !== 'plugin_event' || frame.plugin_id !== 'velmora') return false;
    const payload = frame.payload;
    if (!payload || payload.action !== 'velmora_sync' || String(payload.doc_id) !== String(this.docId)) return false;
    const from = payload.from ?? frame.from;
    if (from !== undefined && from !== null && this.userId !== undefined && String(from) === String(this.userId)) return false;
    this.refusals = 0;
    if (payload.kind === 'snapshot') this.applyRemote(toSnapshot(payload.data));
    return false;
  }
}
