// Live sync of a shared document between its signers over the school server's socket: a remote
// snapshot is merged with the editor's own state (see syncMerge), local changes are posted 200 ms
// after the last one, always as the newest state the editor has shown. A change counts as shared
// only once the server has acknowledged it; until then it is posted again with a growing pause,
// and every (re)opened socket first reads the server's state and merges it, so a connection lost
// for a while catches up. The socket address carries the token, so it is never logged.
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
  // Resolves once the server has taken the post (2xx); rejects otherwise.
  postSync(docId: string | number, body: { kind: string; data: unknown }): Promise<unknown>;
  // The shared state the server holds for the entry, null when it holds none; rejects on failure.
  readShared(docId: string | number): Promise<Snapshot | null>;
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
  // Told whenever the status changes; the tag above the document follows it.
  onStatus?(status: SyncStatus): void;
}

// "live": socket open, caught up, nothing left unacknowledged for long; "retrying": the socket is
// down or a read or post is being tried again; "stopped": the sync has ended for good;
// "connecting": none of these yet.
export type SyncStatus = 'connecting' | 'live' | 'retrying' | 'stopped';

const kLocalDelayMs = 200;
const kRefusedRetryMs = 500;
const kReconnectMs = 3000;
const kMaxRefusals = 2;
const kRetryFirstMs = 1000;
const kRetryMaxMs = 30_000;
// A post still unanswered after this counts as trouble, so a held reply does not show as shared.
const kSlowPostMs = 1000;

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

export function readSnapshot(text: string | null | undefined): Snapshot | null {
  if (!text) return null;
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' ? toSnapshot(value) : null;
  } catch {
    return null;
  }
}

// Waits before a post or read is tried again: 1 s, doubling to 30 s, back to 1 s on success.
class Backoff {
  private next = kRetryFirstMs;
  take(): number {
    const ms = this.next;
    this.next = Math.min(kRetryMaxMs, this.next * 2);
    return ms;
  }
  reset() {
    this.next = kRetryFirstMs;
  }
}

export class LiveSync {
  private socket: SocketLike | null = null;
  private stopped = false;
  private refusals = 0;
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private localTimer: ReturnType<typeof setTimeout> | null = null;
  // The last state the server is known to hold: acknowledged, heard from the others, or read.
  // A local state equal to it has nothing to send; edit marks are made against it.
  private acked: Snapshot | null;
  // The last state heard from the others (or opened): what every side is known to have seen.
  private base: Snapshot | null;
  // The editor's newest state, the one a post carries.
  private current: Snapshot | null = null;
  // What the post in flight, or the last one tried, carried: a retry keeps its edit marks.
  private attempted: Snapshot | null = null;
  // A snapshot heard while a post was in flight: the server may hold it rather than the post.
  private heardMeanwhile: Snapshot | null = null;
  private posting = false;
  private postSlow = false;
  private postRetry: ReturnType<typeof setTimeout> | null = null;
  private readonly postBackoff = new Backoff();
  private open = false;
  private caughtUp = false;
  private reading: Promise<boolean> | null = null;
  private readRetry: ReturnType<typeof setTimeout> | null = null;
  private readonly readBackoff = new Backoff();
  // Once live or once anything failed, a status short of live reads as retrying.
  private seenTrouble = false;
  private status: SyncStatus = 'connecting';

  constructor(
    private readonly docId: string | number,
    private readonly userId: string | number | undefined,
    private readonly onRemote: (change: RemoteChange) => void,
    private readonly deps: SyncDeps,
    private readonly options: SyncOptions = {},
  ) {
    this.acked = readSnapshot(options.lastSynced);
    this.base = this.acked;
  }

  start() {
    void this.connect();
  }

  stop() {
    this.stopped = true;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.postRetry = null;
    this.readRetry = null;
    this.cancelPost();
    const socket = this.socket;
    this.socket = null;
    this.open = false;
    if (socket) {
      socket.onopen = null;
      socket.onclose = null;
      socket.onmessage = null;
      socket.onerror = null;
      socket.close();
    }
    this.report();
  }

  // Called on every change of the editor's fields or strokes, a merged remote snapshot included.
  localChange(fields: readonly Field[], strokes: readonly Stroke[]) {
    if (this.stopped) return;
    const state = { fields: [...fields], strokes: [...strokes] };
    this.current = state;
    if (!this.base) this.base = state;
    this.cancelPost();
    // A post in flight or a retry waiting sends the newest state when its turn comes.
    if (!this.unacknowledged() || this.postRetry) {
      this.report();
      return;
    }
    this.localTimer = setTimeout(() => {
      this.localTimer = null;
      void this.flush();
    }, kLocalDelayMs);
    this.report();
  }

  // Reads the server's state and merges it now (before a submission); a failure is only reported.
  async catchUp(): Promise<void> {
    if (this.stopped) return;
    await this.readShared();
  }

  private unacknowledged(): boolean {
    return this.current !== null && !(this.acked && sameState(this.current, this.acked));
  }

  private cancelPost() {
    if (this.localTimer) clearTimeout(this.localTimer);
    this.localTimer = null;
  }

  private later(ms: number, run: () => void): ReturnType<typeof setTimeout> {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      if (!this.stopped) run();
    }, ms);
    this.timers.add(timer);
    return timer;
  }

  private clearTimer(timer: ReturnType<typeof setTimeout> | null) {
    if (!timer) return;
    clearTimeout(timer);
    this.timers.delete(timer);
  }

  // The fields with their edit marks; a field that differs from `reference` was edited here.
  private marked(fields: readonly Field[], reference: Snapshot | null = this.acked ?? this.base): Field[] {
    return markEdits(fields, reference?.fields ?? [], String(this.userId ?? ''), Date.now());
  }

  // Marks against the server's state, except that a field as the last try carried it keeps that
  // try's mark: a retry must not make an old edit newer than a colleague's.
  private markedForPost(fields: readonly Field[]): Field[] {
    const tried = this.attempted?.fields ?? [];
    const triedIds = new Set(tried.map((f) => String(f.id)));
    const reference = [...tried, ...((this.acked ?? this.base)?.fields ?? []).filter((f) => !triedIds.has(String(f.id)))];
    return this.marked(fields, { fields: reference, strokes: [] });
  }

  // One post at a time, always of the newest state.
  private async flush() {
    if (this.stopped || this.posting || !this.unacknowledged()) {
      this.report();
      return;
    }
    const current = this.current!;
    const data = { fields: this.markedForPost(current.fields), strokes: current.strokes };
    this.attempted = data;
    this.heardMeanwhile = null;
    this.posting = true;
    const slow = this.later(kSlowPostMs, () => {
      this.postSlow = true;
      this.report();
    });
    this.report();
    let ok = false;
    try {
      await this.deps.postSync(this.docId, { kind: 'snapshot', data });
      ok = true;
    } catch {
      // tried again below
    }
    this.clearTimer(slow);
    this.posting = false;
    this.postSlow = false;
    if (this.stopped) return;
    if (ok) {
      this.acked = this.heardMeanwhile ?? data;
      this.heardMeanwhile = null;
      this.attempted = null;
      this.postBackoff.reset();
      void this.flush();
      return;
    }
    this.seenTrouble = true;
    this.postRetry = this.later(this.postBackoff.take(), () => {
      this.postRetry = null;
      void this.flush();
    });
    this.report();
  }

  private statusNow(): SyncStatus {
    if (this.stopped) return 'stopped';
    const trouble = this.postRetry !== null || this.postSlow || this.readRetry !== null;
    if (this.open && this.caughtUp && !trouble) return 'live';
    return this.seenTrouble ? 'retrying' : 'connecting';
  }

  private report() {
    const status = this.statusNow();
    if (status === 'live') this.seenTrouble = true;
    if (status === this.status) return;
    this.status = status;
    this.options.onStatus?.(status);
  }

  private applyRemote(snapshot: Snapshot) {
    const base = this.base ?? { fields: [], strokes: [] };
    const reference = this.acked ?? this.base;
    const marked = (fields: readonly Field[]) => this.marked(fields, reference);
    const order = this.options.order ?? [];
    // A pending post would carry the state from before this snapshot; the merged state the
    // editor reports next is posted instead, when it holds anything the snapshot lacks.
    this.cancelPost();
    this.base = snapshot;
    if (this.posting) this.heardMeanwhile = snapshot;
    else this.acked = snapshot;
    this.onRemote({
      snapshot,
      fields: (current) => mergeFields(base.fields, marked(current), snapshot.fields, order, this.userId === undefined ? undefined : String(this.userId)),
      strokes: (current) => mergeStrokes(base.strokes, current, snapshot.strokes),
    });
  }

  // The catch-up: the server's state merged as a remote snapshot. True when it was read.
  private readShared(): Promise<boolean> {
    if (this.reading) return this.reading;
    this.clearTimer(this.readRetry);
    this.readRetry = null;
    const socket = this.socket;
    const run = async () => {
      let shared: Snapshot | null;
      try {
        shared = await this.deps.readShared(this.docId);
      } catch {
        if (this.stopped) return false;
        this.seenTrouble = true;
        // Tried again while the socket that asked for it stays open.
        if (this.open && this.socket === socket) {
          this.readRetry = this.later(this.readBackoff.take(), () => {
            this.readRetry = null;
            void this.readShared();
          });
        }
        return false;
      }
      if (this.stopped) return false;
      this.readBackoff.reset();
      // The server answers again, so a waiting retry goes now: without a merge to report, the
      // state is posted at once; after one, the editor's merged state comes back through
      // localChange and is posted from there.
      this.clearTimer(this.postRetry);
      this.postRetry = null;
      const merging = shared !== null && !(this.current && sameState(shared, this.current));
      if (merging) {
        this.applyRemote(shared!);
      } else if (shared) {
        this.base = shared;
        if (!this.posting) this.acked = shared;
      }
      if (this.open && this.socket === socket) this.caughtUp = true;
      if (!merging) void this.flush();
      return true;
    };
    this.reading = run().finally(() => {
      this.reading = null;
      this.report();
    });
    this.report();
    return this.reading;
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
      this.seenTrouble = true;
      this.report();
      this.later(kReconnectMs, () => void this.connect());
      return;
    }
    this.socket = socket;
    let refused = false;
    socket.onopen = () => {
      if (this.stopped || this.socket !== socket) return;
      this.open = true;
      void this.readShared();
    };
    socket.onmessage = (e) => {
      if (this.onFrame(e.data)) refused = true;
    };
    socket.onerror = () => socket.close();
    socket.onclose = () => {
      if (this.stopped || this.socket !== socket) return;
      this.socket = null;
      this.open = false;
      this.caughtUp = false;
      this.seenTrouble = true;
      this.clearTimer(this.readRetry);
      this.readRetry = null;
      this.report();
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
