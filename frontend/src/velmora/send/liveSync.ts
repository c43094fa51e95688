// Live sync of a shared document between its signers over the school server's socket: remote
// snapshots replace the editor's fields and strokes, local changes are posted 200 ms after the
// last one. The socket address carries the token, so it is never logged.
import type { Field, Stroke } from '../editor/editorTypes';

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

export interface Snapshot {
  fields: Field[];
  strokes: Stroke[];
}

const kLocalDelayMs = 200;
const kRefusedRetryMs = 500;
const kReconnectMs = 3000;
const kMaxRefusals = 2;

export function socketAddress(apiBase: string, token: string): string {
  return `${apiBase.replace(/^http/, 'ws')}/ws/connect?token=${encodeURIComponent(token)}`;
}

export function snapshotText(fields: readonly Field[], strokes: readonly Stroke[]): string {
  return JSON.stringify({ fields, strokes });
}

export class LiveSync {
  private socket: SocketLike | null = null;
  private stopped = false;
  private refusals = 0;
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private localTimer: ReturnType<typeof setTimeout> | null = null;
  private lastSynced: string | null;

  constructor(
    private readonly docId: string | number,
    private readonly userId: string | number | undefined,
    private readonly onSnapshot: (snapshot: Snapshot) => void,
    private readonly deps: SyncDeps,
    lastSynced: string | null = null,
  ) {
    this.lastSynced = lastSynced;
  }

  start() {
    void this.connect();
  }

  stop() {
    this.stopped = true;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    if (this.localTimer) clearTimeout(this.localTimer);
    this.localTimer = null;
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onclose = null;
      socket.onmessage = null;
      socket.onerror = null;
      socket.close();
    }
  }

  // Called on every change of the editor's fields or strokes.
  localChange(fields: readonly Field[], strokes: readonly Stroke[]) {
    if (this.stopped) return;
    const text = snapshotText(fields, strokes);
    if (text === this.lastSynced) return;
    if (this.localTimer) clearTimeout(this.localTimer);
    this.localTimer = setTimeout(() => {
      this.localTimer = null;
      if (this.stopped) return;
      this.lastSynced = text;
      void this.sendSync('snapshot', { fields, strokes });
    }, kLocalDelayMs);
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
    socket.onmessage = (e) => {
      if (this.onFrame(e.data)) refused = true;
    };
    socket.onerror = () => socket.close();
    socket.onclose = () => {
      if (this.stopped || this.socket !== socket) return;
      this.socket = null;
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
    if (payload.kind === 'snapshot') {
      const snapshot: Snapshot = {
        fields: Array.isArray(payload.data?.fields) ? payload.data.fields : [],
        strokes: Array.isArray(payload.data?.strokes) ? payload.data.strokes : [],
      };
      this.lastSynced = snapshotText(snapshot.fields, snapshot.strokes);
      this.onSnapshot(snapshot);
    }
    return false;
  }
}
