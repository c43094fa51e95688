// Live sync of a shared document between its signers over the school server's socket. Each
// program holds the document as a joined state (see syncMerge): the editor's changes are folded
// in with this program's id and clocks, every state heard is joined in, and the editor is brought
// to the result. The whole state is posted 200 ms after the last change whenever the server is
// not known to hold it; a post counts only once acknowledged, and is tried again with a growing
// pause until it is. Every (re)opened socket first reads the server's state and joins it, so a
// connection lost for a while catches up. The socket address carries the token, so it is never
// logged.
import type { Field, Stroke } from '../editor/editorTypes';
import { clocksOf, emptyDoc, foldLocal, joinDocs, lostClaims, parseDoc, readDoc, rebase, sameDoc, sameState, type SharedDoc, type Snapshot } from './syncMerge';

export type { SharedDoc, Snapshot };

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
  // Resolves once the server has taken the post (2xx); rejects otherwise. `signal` ends a post
  // that has taken too long.
  postSync(docId: string | number, body: { kind: string; data: unknown }, signal?: AbortSignal): Promise<unknown>;
  // The shared state the server holds for the entry (its `data` as last posted), null when it
  // holds none; rejects on failure.
  readShared(docId: string | number, signal?: AbortSignal): Promise<unknown>;
  announceExpired(): void;
}

// The shared document has moved on: the editor's state is to be brought to it as the update
// finds it, so an edit made since is kept.
export interface RemoteChange {
  snapshot: Snapshot;
  fields(current: readonly Field[]): Field[];
  strokes(current: readonly Stroke[]): Stroke[];
}

export interface SyncOptions {
  // The shared state the document opened with, as the server held it; null when there was none.
  lastSynced?: string | null;
  // The field order of the document as sent, which merged field lists keep.
  order?: readonly string[];
  // Told whenever the status changes; the tag above the document follows it.
  onStatus?(status: SyncStatus): void;
  // Told when a signature made here gave way to another signer's earlier one.
  onSignatureRefused?(): void;
  // This program's id for the document; random unless a test sets it.
  programId?: string;
  // The wall clock; a test moves it.
  now?(): number;
}

// "live": socket open, caught up, every change acknowledged and nothing pending; "sending": a
// change on its way that has not been pending for long; "retrying": the socket is down, or a
// read or post failed, timed out or has gone unanswered for a while; "stopped": ended for good;
// "connecting": none of these yet.
export type SyncStatus = 'connecting' | 'sending' | 'live' | 'retrying' | 'stopped';

const kLocalDelayMs = 200;
const kRefusedRetryMs = 500;
const kReconnectMs = 3000;
const kMaxRefusals = 2;
const kRetryFirstMs = 1000;
const kRetryMaxMs = 30_000;
// A post still unanswered after this counts as trouble, so a held reply does not show as shared.
const kSlowPostMs = 1000;
// A snapshot is small and answered well within a second; a post or read still unanswered after
// this has failed and is tried again.
const kRequestTimeoutMs = 10_000;

export function socketAddress(apiBase: string, token: string): string {
  return `${apiBase.replace(/^http/, 'ws')}/ws/connect?token=${encodeURIComponent(token)}`;
}

function liveOf(doc: SharedDoc): Snapshot {
  return { fields: doc.fields, strokes: doc.strokes };
}

function newProgramId(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return `p${Date.now().toString(36)}${Math.random().toString(36).slice(2)}${Math.random().toString(36).slice(2)}`;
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
  readonly programId: string;
  private socket: SocketLike | null = null;
  private stopped = false;
  private refusals = 0;
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private localTimer: ReturnType<typeof setTimeout> | null = null;
  // Everything this program has made or heard, joined.
  private doc: SharedDoc;
  // The editor's state as last reported; null until the first report when the document opened
  // without a shared state.
  private reported: Snapshot | null;
  // What the server is known to hold; null when that is not known.
  private known: SharedDoc | null;
  // The largest clock seen for each field, removals and states that lost included.
  private readonly clocks = new Map<string, number>();
  // A state heard while a post was in flight: the server holds it or the post, who knows which.
  private heardMeanwhile: SharedDoc | null = null;
  private posting = false;
  // A post failed, timed out or went unanswered for long; cleared once one is acknowledged.
  private postTrouble = false;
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
    this.programId = options.programId ?? newProgramId();
    const opened = parseDoc(options.lastSynced);
    this.doc = opened ? joinDocs(opened, emptyDoc, this.order()) : emptyDoc;
    this.known = opened;
    this.reported = opened ? liveOf(this.doc) : null;
    this.noteClocks(this.doc);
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

  // The document as this program holds it: what a post carries.
  state(): SharedDoc {
    return this.doc;
  }

  // Called on every change of the editor's fields or strokes, a merged remote change included.
  localChange(fields: readonly Field[], strokes: readonly Stroke[]) {
    if (this.stopped) return;
    const after = { fields: [...fields], strokes: [...strokes] };
    const author = {
      program: this.programId,
      user: String(this.userId ?? ''),
      clock: (id: string) => this.clock(id),
    };
    const { doc, refused } = foldLocal(this.doc, this.reported, after, author, this.order());
    this.reported = after;
    this.setDoc(doc);
    if (refused.length > 0) this.options.onSignatureRefused?.();
    // A change that lost at once (a removal of someone's signature, a signature over an earlier
    // one) is taken back on the screen.
    if (!sameState(liveOf(doc), after)) this.showDoc();
    this.schedule();
  }

  // Reads the server's state and merges it now (before a submission); a failure is only reported.
  async catchUp(): Promise<void> {
    if (this.stopped) return;
    await this.readShared();
  }

  private order(): readonly string[] {
    return this.options.order ?? [];
  }

  private now(): number {
    return this.options.now ? this.options.now() : Date.now();
  }

  private clock(id: string): number {
    const at = Math.max((this.clocks.get(id) ?? 0) + 1, Math.floor(this.now()));
    this.clocks.set(id, at);
    return at;
  }

  private noteClocks(doc: SharedDoc) {
    for (const [id, at] of clocksOf(doc)) this.clocks.set(id, Math.max(this.clocks.get(id) ?? 0, at));
  }

  private setDoc(doc: SharedDoc) {
    this.doc = doc;
    this.noteClocks(doc);
  }

  // Brings the editor to the document when its update runs: what the editor changed since it
  // last reported stays on top, to be folded in with its next report.
  private showDoc() {
    this.onRemote({
      snapshot: liveOf(this.doc),
      fields: (current) => rebase(this.doc, this.reported && { fields: this.reported.fields, strokes: [] }, { fields: [...current], strokes: [] }, this.order()).fields,
      strokes: (current) => rebase(this.doc, this.reported && { fields: [], strokes: this.reported.strokes }, { fields: [], strokes: [...current] }, this.order()).strokes,
    });
  }

  // Asked on every status report; the states are never changed in place, so the answer holds
  // until either is replaced.
  private compared: { doc: SharedDoc; known: SharedDoc; same: boolean } | null = null;
  private unacknowledged(): boolean {
    const known = this.known;
    if (!known) return true;
    if (this.compared?.doc !== this.doc || this.compared.known !== known) this.compared = { doc: this.doc, known, same: sameDoc(this.doc, known) };
    return !this.compared.same;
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

  // A post or read that fails once it has gone unanswered for too long.
  private timed<T>(run: (signal?: AbortSignal) => Promise<T>): Promise<T> {
    const controller = typeof AbortController === 'undefined' ? undefined : new AbortController();
    return new Promise<T>((resolve, reject) => {
      const timer = this.later(kRequestTimeoutMs, () => {
        controller?.abort();
        reject(new Error('no answer in time'));
      });
      run(controller?.signal).then(
        (value) => {
          this.clearTimer(timer);
          resolve(value);
        },
        (error) => {
          this.clearTimer(timer);
          reject(error);
        },
      );
    });
  }

  // A post 200 ms after the last change, unless one is in flight or waiting to be tried again:
  // those carry the newest state when their turn comes.
  private schedule() {
    this.cancelPost();
    if (this.unacknowledged() && !this.posting && !this.postRetry) {
      this.localTimer = setTimeout(() => {
        this.localTimer = null;
        void this.flush();
      }, kLocalDelayMs);
    }
    this.report();
  }

  // One post at a time, always of the newest state, and only when the server lacks it.
  private async flush() {
    this.cancelPost();
    if (this.stopped || this.posting) return;
    if (!this.unacknowledged()) {
      this.postTrouble = false;
      this.report();
      return;
    }
    const posted = this.doc;
    const data = { ...posted, program: this.programId };
    this.heardMeanwhile = null;
    this.posting = true;
    const slow = this.later(kSlowPostMs, () => {
      this.postTrouble = true;
      this.report();
    });
    this.report();
    let ok = false;
    try {
      await this.timed((signal) => this.deps.postSync(this.docId, { kind: 'snapshot', data }, signal));
      ok = true;
    } catch {
      // tried again below
    }
    this.clearTimer(slow);
    this.posting = false;
    if (this.stopped) return;
    if (ok) {
      const heard = this.heardMeanwhile;
      this.known = heard && !sameDoc(heard, posted) ? null : posted;
      this.heardMeanwhile = null;
      this.postTrouble = false;
      this.postBackoff.reset();
      void this.flush();
      return;
    }
    this.heardMeanwhile = null;
    this.postTrouble = true;
    this.seenTrouble = true;
    this.postRetry = this.later(this.postBackoff.take(), () => {
      this.postRetry = null;
      void this.flush();
    });
    this.report();
  }

  private statusNow(): SyncStatus {
    if (this.stopped) return 'stopped';
    if (!this.open) return this.seenTrouble ? 'retrying' : 'connecting';
    if (this.postTrouble || this.readRetry !== null) return 'retrying';
    if (!this.caughtUp) return this.seenTrouble ? 'retrying' : 'connecting';
    if (this.posting || this.localTimer !== null || this.postRetry !== null || this.unacknowledged()) return 'sending';
    return 'live';
  }

  private report() {
    const status = this.statusNow();
    if (status === 'live') this.seenTrouble = true;
    if (status === this.status) return;
    this.status = status;
    this.options.onStatus?.(status);
  }

  private serverHolds(state: SharedDoc) {
    if (this.posting) this.heardMeanwhile = state;
    else this.known = state;
  }

  // A state the server held: joined into the document, and the editor brought to the result.
  private applyRemote(remote: SharedDoc) {
    const before = this.doc;
    this.noteClocks(remote);
    const doc = joinDocs(before, remote, this.order());
    this.serverHolds(remote);
    this.setDoc(doc);
    if (lostClaims(before, doc, this.programId).length > 0) this.options.onSignatureRefused?.();
    if (!sameState(liveOf(doc), liveOf(before)) || (this.reported && !sameState(liveOf(doc), this.reported))) this.showDoc();
    this.schedule();
  }

  // The catch-up: the server's state merged as a remote one. True when it was read.
  private readShared(): Promise<boolean> {
    if (this.reading) return this.reading;
    this.clearTimer(this.readRetry);
    this.readRetry = null;
    const socket = this.socket;
    const run = async () => {
      let shared: unknown;
      try {
        shared = await this.timed((signal) => this.deps.readShared(this.docId, signal));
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
      // The server answers again, so a post waiting to be retried goes now.
      this.clearTimer(this.postRetry);
      this.postRetry = null;
      if (this.open && this.socket === socket) this.caughtUp = true;
      this.applyRemote(shared === null || shared === undefined ? emptyDoc : readDoc(shared));
      void this.flush();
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
    this.refusals = 0;
    // This program's own post coming back (the teacher's other PC has an id of its own): nothing
    // to merge, but it tells what the server now holds, even a post that was given up on.
    if (payload.kind === 'snapshot' && payload.data && typeof payload.data === 'object' && (payload.data as { program?: unknown }).program === this.programId) {
      this.serverHolds(readDoc(payload.data));
      this.schedule();
      return false;
    }
    if (payload.kind === 'snapshot') this.applyRemote(readDoc(payload.data));
    return false;
  }
}
