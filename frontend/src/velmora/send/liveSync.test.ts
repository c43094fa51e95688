import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Field, Stroke } from '../editor/editorTypes';
import { FakeSocket, fakeSyncDeps, syncFrame } from './fakeLiveSync';
import { LiveSync, socketAddress, type RemoteChange, type Snapshot, type SyncDeps } from './liveSync';

const field = { id: 'field_1', type: 'text' as const, x: 1, y: 1, width: 200, height: 50, label: '', value: '가' };
const snapshotFrame = (over: Record<string, unknown> = {}, frameFrom?: string) => ({
  ...syncFrame(42, { fields: [field], strokes: [] }, over),
  ...(frameFrom ? { from: frameFrom } : {}),
});

let sockets: FakeSocket[];
let deps: SyncDeps & { expired: number; posted: unknown[]; refreshes: boolean[] };

function makeDeps(): typeof deps {
  const refreshes: boolean[] = [];
  const d = {
    ...fakeSyncDeps(sockets),
    expired: 0,
    posted: [] as unknown[],
    refreshes,
    apiBase: () => 'https://school.example:5200',
    getToken: vi.fn(async () => 'tok en/1'),
    tokenWillExpireSoon: vi.fn(async () => false),
    refreshAccessToken: vi.fn(async () => refreshes.shift() ?? true),
    postSync: vi.fn(async (_id: string | number, body: unknown) => {
      d.posted.push(body);
    }),
    readShared: vi.fn(async (): Promise<Snapshot | null> => null),
    announceExpired: () => {
      d.expired += 1;
    },
  };
  return d;
}

async function settle() {
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  sockets = [];
  deps = makeDeps();
});
afterEach(() => vi.useRealTimers());

describe('live sync', () => {
  it('opens the socket with the token in the address, on ws or wss after the base address', async () => {
    expect(socketAddress('http://127.0.0.1:5200', 'a b')).toBe('ws://127.0.0.1:5200/ws/connect?token=a%20b');
    const sync = new LiveSync(42, 'me', () => {}, deps);
    sync.start();
    await settle();
    expect(sockets.map((s) => s.url)).toEqual(['wss://school.example:5200/ws/connect?token=tok%20en%2F1']);
    sync.stop();
  });

  it.each([
    ["this program's own post", snapshotFrame({ data: { fields: [field], strokes: [], program: 'prog-1' } })],
    ['another document', snapshotFrame({ doc_id: 43 })],
    ['another plug-in', { ...snapshotFrame(), plugin_id: 'schoolevents' }],
    ['another action', snapshotFrame({ action: 'velmora_signed' })],
    ['a frame that does not parse', '{not json'],
  ])('ignores %s', async (_name, frame) => {
    const applied = vi.fn();
    const sync = new LiveSync(42, 'me', applied, deps, { programId: 'prog-1' });
    sync.start();
    await settle();
    sockets[0].frame(frame);
    expect(applied).not.toHaveBeenCalled();
    sync.stop();
  });

  it.each([
    ["the same teacher's other PC", snapshotFrame({ from: 'me', data: { fields: [field], strokes: [], program: 'prog-2' } }, 'me')],
    ['a program from before program ids', snapshotFrame({ from: 'me' })],
  ])('applies a post from %s', async (_name, frame) => {
    const applied = vi.fn();
    const sync = new LiveSync(42, 'me', applied, deps, { programId: 'prog-1' });
    sync.start();
    await settle();
    sockets[0].frame(frame);
    expect((applied.mock.calls[0][0] as RemoteChange).fields([])).toEqual([field]);
    sync.stop();
  });

  it('applies a snapshot from another signer and sends nothing back for it', async () => {
    const applied = vi.fn();
    const sync = new LiveSync('42', 'me', applied, deps);
    sync.start();
    await settle();
    sockets[0].frame(snapshotFrame({ from: 'other' }));
    const change = applied.mock.calls[0][0] as RemoteChange;
    expect(change.snapshot).toEqual({ fields: [field], strokes: [] });
    expect(change.fields([])).toEqual([field]);
    sync.localChange(change.fields([]), change.strokes([]));
    await vi.advanceTimersByTimeAsync(500);
    expect(deps.posted).toEqual([]);

    const changed = { ...field, value: '나' };
    sync.localChange([changed], []);
    sync.localChange([changed], [{ points: [{ x: 1, y: 1 }], size: 3, isEraser: false }]);
    await vi.advanceTimersByTimeAsync(199);
    expect(deps.posted).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.posted).toEqual([
      {
        kind: 'snapshot',
        data: {
          fields: [{ ...changed, editedAt: expect.any(Number), editedBy: sync.programId }],
          strokes: [{ points: [{ x: 1, y: 1 }], size: 3, isEraser: false }],
          removedStrokes: [],
          removedFields: [],
          program: sync.programId,
        },
      },
    ]);
    sync.stop();
  });

  it('ends with one "session-expired" after three refusals in a row, and says it has stopped', async () => {
    const statuses: string[] = [];
    const sync = new LiveSync(42, 'me', () => {}, deps, { onStatus: (s) => statuses.push(s) });
    sync.start();
    for (let i = 0; i < 3; i += 1) {
      await settle();
      sockets[i].frame({ error: 'Invalid TOKEN' });
      sockets[i].drop();
      await vi.advanceTimersByTimeAsync(500);
    }
    await vi.advanceTimersByTimeAsync(10_000);
    expect(deps.expired).toBe(1);
    expect(sockets).toHaveLength(3);
    expect(deps.refreshAccessToken).toHaveBeenCalledTimes(2);
    expect(statuses).toEqual(['retrying', 'stopped']);
  });

  it('counts refusals again from zero after a valid frame', async () => {
    const sync = new LiveSync(42, 'me', () => {}, deps);
    sync.start();
    const refuse = async (i: number) => {
      await settle();
      sockets[i].frame({ error: 'token expired' });
      sockets[i].drop();
      await vi.advanceTimersByTimeAsync(500);
    };
    await refuse(0);
    await refuse(1);
    await settle();
    sockets[2].frame(snapshotFrame({ from: 'other' }));
    sockets[2].frame({ error: 'token expired' });
    sockets[2].drop();
    await vi.advanceTimersByTimeAsync(500);
    await refuse(3);
    expect(deps.expired).toBe(0);
    await refuse(4);
    expect(deps.expired).toBe(1);
    sync.stop();
  });

  it('reconnects 3 s after a plain close and stops at a failed refresh', async () => {
    const sync = new LiveSync(42, 'me', () => {}, deps);
    sync.start();
    await settle();
    sockets[0].drop();
    await vi.advanceTimersByTimeAsync(2999);
    expect(sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets).toHaveLength(2);

    deps.refreshes.push(false);
    sockets[1].frame({ error: 'bad token' });
    sockets[1].drop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(deps.expired).toBe(1);
    expect(sockets).toHaveLength(2);
  });

  it('announces "session-expired" without a socket when the token expires and cannot be refreshed', async () => {
    deps.tokenWillExpireSoon = vi.fn(async () => true);
    deps.refreshes.push(false);
    new LiveSync(42, 'me', () => {}, deps).start();
    await settle();
    expect(deps.expired).toBe(1);
    expect(sockets).toHaveLength(0);
  });

  it('closes a socket that is still connecting when stopped; no reconnect follows', async () => {
    const sync = new LiveSync(42, 'me', () => {}, deps);
    sync.start();
    await settle();
    expect(sockets[0].readyState).toBe(0);
    sync.stop();
    expect(sockets[0].closed).toBe(true);
    sockets[0].drop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sockets).toHaveLength(1);
  });

  it('opens no socket when stopped while the token is still being read', async () => {
    let release: (t: string) => void = () => {};
    deps.getToken = vi.fn(() => new Promise<string>((r) => (release = r)));
    const sync = new LiveSync(42, 'me', () => {}, deps);
    sync.start();
    await settle();
    sync.stop();
    release('tok');
    await settle();
    expect(sockets).toHaveLength(0);
  });
});

// Two signers of one shared document, each with an editor state, joined by a relay that passes
// each post to the other side's socket and keeps the last one as the server's shared state.
describe('two signers at once', () => {
  interface Signer {
    id: string;
    fields: Field[];
    strokes: Stroke[];
    sync: LiveSync;
    socket?: FakeSocket;
  }
  let shared: { fields: Field[]; strokes: Stroke[] } | null;
  let inFlight: Array<() => void>;

  function signer(id: string, opened: { fields: Field[]; strokes: Stroke[] }): Signer {
    const s = { id, fields: opened.fields, strokes: opened.strokes } as Signer;
    const d: SyncDeps = {
      ...makeDeps(),
      openSocket: (url: string) => {
        s.socket = new FakeSocket(url);
        return s.socket;
      },
      postSync: async (_doc, body) => {
        const data = body.data as { fields: Field[]; strokes: Stroke[] };
        // The relay hands the frame on later, so both sides may post before hearing the other.
        inFlight.push(() => {
          shared = data;
          for (const other of everyone) {
            if (other !== s) other.socket?.frame(syncFrame(7, data, { kind: body.kind, from: id }));
          }
        });
      },
    };
    s.sync = new LiveSync(7, id, (change) => {
      // What the editor does: the update runs on its state, and the render reports the result.
      s.fields = change.fields(s.fields);
      s.strokes = change.strokes(s.strokes);
      s.sync.localChange(s.fields, s.strokes);
    }, d, { lastSynced: JSON.stringify(opened), order: opened.fields.map((f) => f.id) });
    return s;
  }
  let everyone: Signer[];
  const edit = (s: Signer, fields: Field[], strokes: Stroke[]) => {
    s.fields = fields;
    s.strokes = strokes;
    s.sync.localChange(fields, strokes);
  };
  const deliver = async () => {
    for (let round = 0; round < 10 && inFlight.length > 0; round += 1) {
      const now = inFlight.splice(0);
      for (const run of now) run();
      await vi.advanceTimersByTimeAsync(250);
    }
  };
  const line = (id: string, y: number): Stroke => ({ id, points: [{ x: 10, y }, { x: 90, y }], size: 3, isEraser: false });
  const box: Field = { id: 'field_1', type: 'text', x: 10, y: 10, width: 200, height: 50, label: '', value: '' };

  beforeEach(() => {
    shared = null;
    inFlight = [];
    everyone = [];
  });
  afterEach(() => everyone.forEach((s) => s.sync.stop()));

  async function connectedPair(opened: { fields: Field[]; strokes: Stroke[] }) {
    everyone = [signer('u1', opened), signer('u2', opened)];
    for (const s of everyone) s.sync.start();
    await settle();
    return everyone;
  }

  it('keeps both strokes of four rounds drawn at the same moment, on both sides and on the server', async () => {
    const [a, b] = await connectedPair({ fields: [box], strokes: [] });
    for (let round = 0; round < 4; round += 1) {
      edit(a, a.fields, [...a.strokes, line(`s${round}a`, round * 10)]);
      edit(b, b.fields, [...b.strokes, line(`s${round}b`, round * 10 + 5)]);
      await vi.advanceTimersByTimeAsync(200);
      await deliver();
      const want = Array.from({ length: round + 1 }, (_, i) => [`s${i}a`, `s${i}b`]).flat();
      expect(a.strokes.map((s) => s.id)).toEqual(want);
      expect(b.strokes).toEqual(a.strokes);
      expect(shared?.strokes.map((s) => s.id)).toEqual(want);
    }
  });

  it('never posts the state from before a snapshot: a pending change is posted merged', async () => {
    const [a, b] = await connectedPair({ fields: [box], strokes: [] });
    edit(b, [{ ...box, value: '이동료' }], []);
    await vi.advanceTimersByTimeAsync(200);
    // A draws while B's post is on its way; the snapshot lands inside A's 200 ms.
    edit(a, a.fields, [line('sa', 1)]);
    await vi.advanceTimersByTimeAsync(100);
    await deliver();
    expect(a.fields[0].value).toBe('이동료');
    expect(a.strokes.map((s) => s.id)).toEqual(['sa']);
    expect(b.fields[0].value).toBe('이동료');
    expect(b.strokes.map((s) => s.id)).toEqual(['sa']);
    expect(shared).toMatchObject({ fields: [{ value: '이동료' }], strokes: [{ id: 'sa' }] });
  });

  it('settles on the same document when one clears while the other draws, and when both type into one field', async () => {
    const [a, b] = await connectedPair({ fields: [box], strokes: [line('old', 1)] });
    edit(a, a.fields, []);
    edit(b, b.fields, [...b.strokes, line('new', 2)]);
    vi.setSystemTime(Date.now() + 5);
    edit(a, [{ ...box, value: '한결' }], a.strokes);
    vi.setSystemTime(Date.now() + 5);
    edit(b, [{ ...box, value: '두리' }], b.strokes);
    await vi.advanceTimersByTimeAsync(200);
    await deliver();
    expect(a.strokes.map((s) => s.id)).toEqual(['new']);
    expect(b.strokes).toEqual(a.strokes);
    // The later edit wins on both sides.
    expect(a.fields.map((f) => f.value)).toEqual(['두리']);
    expect(b.fields.map((f) => f.value)).toEqual(['두리']);
    expect(shared?.fields.map((f) => f.value)).toEqual(['두리']);
    expect(shared?.strokes).toEqual(a.strokes);
  });
});

// A signer alone against a server that fails, holds or drops: every change ends acknowledged.
describe('catching up', () => {
  const line = (id: string): Stroke => ({ id, points: [{ x: 1, y: 1 }], size: 3, isEraser: false });
  const ids = (body: unknown) => ((body as { data: { strokes: Stroke[] } }).data.strokes ?? []).map((s) => s.id);
  const opened = JSON.stringify({ fields: [], strokes: [line('s0')] });
  // The server holds what the document opened with.
  beforeEach(() => {
    deps.readShared = vi.fn(async () => JSON.parse(opened));
  });

  // A signer whose editor applies every remote change and reports it back, as the page does.
  function signer(d: SyncDeps = deps) {
    const state = { fields: [] as Field[], strokes: [line('s0')], statuses: [] as string[] };
    const sync: LiveSync = new LiveSync(42, 'me', (change) => {
      state.fields = change.fields(state.fields);
      state.strokes = change.strokes(state.strokes);
      sync.localChange(state.fields, state.strokes);
    }, d, { lastSynced: opened, onStatus: (s) => state.statuses.push(s) });
    const draw = (id: string) => {
      state.strokes = [...state.strokes, line(id)];
      sync.localChange(state.fields, state.strokes);
    };
    return { sync, state, draw };
  }
  async function openSocket(i = 0) {
    await settle();
    sockets[i].open();
    await settle();
  }

  it.each([
    ['throws', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['is refused with 500', () => Promise.reject(new Error('sync: 500'))],
  ])('a post that %s is retried after 1 s, then 2 s, with the newest state, until it is taken', async (_, fail) => {
    let failures = 3;
    deps.postSync = vi.fn(async (_id: string | number, body: unknown) => {
      if (failures-- > 0) return fail();
      deps.posted.push(body);
    });
    const { sync, state, draw } = signer();
    sync.start();
    await openSocket();
    expect(state.statuses.at(-1)).toBe('live');
    draw('s1');
    await vi.advanceTimersByTimeAsync(200);
    expect(deps.postSync).toHaveBeenCalledTimes(1);
    expect(state.statuses.at(-1)).toBe('retrying');
    draw('s2');
    await vi.advanceTimersByTimeAsync(999);
    expect(deps.postSync).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.postSync).toHaveBeenCalledTimes(2);
    expect(ids((deps.postSync as any).mock.calls[1][1])).toEqual(['s0', 's1', 's2']);
    await vi.advanceTimersByTimeAsync(1999);
    expect(deps.postSync).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.postSync).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(4000);
    expect(deps.posted.map(ids)).toEqual([['s0', 's1', 's2']]);
    expect(state.statuses.at(-1)).toBe('live');
    // After a success the pause starts again from 1 s.
    failures = 1;
    draw('s3');
    await vi.advanceTimersByTimeAsync(200 + 1000);
    expect(deps.posted.map(ids).at(-1)).toEqual(['s0', 's1', 's2', 's3']);
    sync.stop();
    expect(state.statuses.at(-1)).toBe('stopped');
  });

  it('keeps one post in flight; changes made meanwhile go in one post after it, and a held post is not "live"', async () => {
    const replies: Array<() => void> = [];
    deps.postSync = vi.fn((_id: string | number, body: unknown) => new Promise<void>((r) => replies.push(() => (deps.posted.push(body), r()))));
    const { sync, state, draw } = signer();
    sync.start();
    await openSocket();
    draw('s1');
    await vi.advanceTimersByTimeAsync(200);
    draw('s2');
    await vi.advanceTimersByTimeAsync(200);
    draw('s3');
    await vi.advanceTimersByTimeAsync(1000);
    expect(deps.postSync).toHaveBeenCalledTimes(1);
    expect(state.statuses.at(-1)).toBe('retrying');
    replies.shift()!();
    await settle();
    expect(deps.postSync).toHaveBeenCalledTimes(2);
    replies.shift()!();
    await vi.advanceTimersByTimeAsync(500);
    expect(deps.posted.map(ids)).toEqual([['s0', 's1'], ['s0', 's1', 's2', 's3']]);
    expect(state.statuses.at(-1)).toBe('live');
    sync.stop();
  });

  it('on reopening reads the server first: its strokes appear, its missing ones are posted, and only then it is live', async () => {
    let read: (s: Snapshot | null) => void = () => {};
    deps.readShared = vi.fn(() => new Promise<Snapshot | null>((r) => (read = r)));
    const { sync, state, draw } = signer();
    sync.start();
    await openSocket();
    read({ fields: [], strokes: [line('s0')] });
    await settle();
    expect(state.statuses.at(-1)).toBe('live');

    sockets[0].drop();
    expect(state.statuses.at(-1)).toBe('retrying');
    deps.postSync = vi.fn(() => Promise.reject(new TypeError('offline')));
    draw('a1');
    await vi.advanceTimersByTimeAsync(3000);
    await openSocket(1);
    expect(deps.readShared).toHaveBeenCalledTimes(2);
    expect(state.statuses.at(-1)).toBe('retrying');
    deps.postSync = vi.fn(async (_id: string | number, body: unknown) => void deps.posted.push(body));
    read({ fields: [], strokes: [line('s0'), line('b1')] });
    await vi.advanceTimersByTimeAsync(200);
    expect(state.strokes.map((s) => s.id)).toEqual(['a1', 'b1', 's0']);
    expect(deps.posted.map(ids)).toEqual([['a1', 'b1', 's0']]);
    expect(state.statuses.at(-1)).toBe('live');
    sync.stop();
  });

  it('tries a failed read again while the socket stays open, and is not live until it succeeds', async () => {
    let failures = 2;
    deps.readShared = vi.fn(async () => {
      if (failures-- > 0) throw new Error('read: 502');
      return { fields: [], strokes: [line('s0'), line('b1')] };
    });
    const { sync, state } = signer();
    sync.start();
    await openSocket();
    expect(state.statuses.at(-1)).toBe('retrying');
    await vi.advanceTimersByTimeAsync(1000);
    expect(deps.readShared).toHaveBeenCalledTimes(2);
    expect(state.statuses.at(-1)).toBe('retrying');
    await vi.advanceTimersByTimeAsync(2000);
    expect(deps.readShared).toHaveBeenCalledTimes(3);
    expect(state.strokes.map((s) => s.id)).toEqual(['b1', 's0']);
    expect(state.statuses.at(-1)).toBe('live');
    expect(deps.posted).toEqual([]);
    sync.stop();
  });
});

// What the tag says while a post is slow, held or refused, and when the stroke gets through.
describe('posts that are slow, held or refused', () => {
  const line = (id: string): Stroke => ({ id, points: [{ x: 1, y: 1 }], size: 3, isEraser: false });
  const opened = { fields: [], strokes: [line('s0')] };

  // `answer(n)` says how the n-th post (from 0) goes: taken or refused after a pause, or held.
  type Answer = { ms: number; ok: boolean } | 'held';
  it.each<[string, (n: number) => Answer, { within: number; retrying: boolean }]>([
    ['held by the server and never answered', (n) => (n === 0 ? 'held' : { ms: 50, ok: true }), { within: 200 + 10_000 + 1000 + 50, retrying: true }],
    ['refused after 700 ms, three times', (n) => ({ ms: 700, ok: n >= 3 }), { within: 200 + 700 * 4 + 1000 + 2000 + 4000, retrying: true }],
    ['answered after 900 ms', () => ({ ms: 900, ok: true }), { within: 200 + 900, retrying: false }],
  ])('a post %s', async (_name, answer, expected) => {
    let calls = 0;
    const aborted: boolean[] = [];
    let reached: number | null = null;
    const started = Date.now();
    deps.readShared = vi.fn(async () => opened);
    deps.postSync = vi.fn((_id: string | number, body: { data: unknown }, signal?: AbortSignal) => {
      const how = answer(calls++);
      signal?.addEventListener('abort', () => aborted.push(true));
      if (how === 'held') return new Promise<void>(() => {});
      return new Promise<void>((resolve, reject) =>
        setTimeout(() => {
          if (!how.ok) return reject(new Error('sync: 500'));
          if (reached === null && ((body.data as { strokes: Stroke[] }).strokes ?? []).some((s) => s.id === 's1')) reached = Date.now() - started;
          resolve();
        }, how.ms),
      );
    });
    const statuses: string[] = [];
    const state = { fields: [] as Field[], strokes: opened.strokes };
    const sync: LiveSync = new LiveSync(42, 'me', (change) => {
      state.fields = change.fields(state.fields);
      state.strokes = change.strokes(state.strokes);
      sync.localChange(state.fields, state.strokes);
    }, deps, { lastSynced: JSON.stringify(opened), onStatus: (s) => statuses.push(s) });
    sync.start();
    await settle();
    sockets[0].open();
    await settle();
    expect(statuses.at(-1)).toBe('live');

    const begun = Date.now();
    state.strokes = [...state.strokes, line('s1')];
    sync.localChange(state.fields, state.strokes);
    const seen: string[] = [];
    while (reached === null && Date.now() - begun < 60_000) {
      await vi.advanceTimersByTimeAsync(50);
      seen.push(statuses.at(-1)!);
    }
    expect(reached).not.toBeNull();
    expect(reached!).toBeLessThanOrEqual(expected.within + 50);
    // Never shown as shared while the stroke was on its way.
    expect(seen.slice(0, -1)).not.toContain('live');
    expect(seen.includes('retrying')).toBe(expected.retrying);
    expect(aborted.length > 0).toBe(answer(0) === 'held');
    await vi.advanceTimersByTimeAsync(100);
    expect(statuses.at(-1)).toBe('live');
    sync.stop();
  });

  it('a read of the shared state that is never answered is given up after 10 s and tried again', async () => {
    let reads = 0;
    deps.readShared = vi.fn(() => (reads++ === 0 ? new Promise<unknown>(() => {}) : Promise.resolve({ fields: [], strokes: [line('b1')] })));
    const state = { strokes: [] as Stroke[], statuses: [] as string[] };
    const sync: LiveSync = new LiveSync(42, 'me', (change) => {
      state.strokes = change.strokes(state.strokes);
      sync.localChange([], state.strokes);
    }, deps, { onStatus: (s) => state.statuses.push(s) });
    sync.start();
    await settle();
    sockets[0].open();
    await vi.advanceTimersByTimeAsync(9_999);
    expect(deps.readShared).toHaveBeenCalledTimes(1);
    expect(state.statuses).not.toContain('live');
    await vi.advanceTimersByTimeAsync(1 + 1000);
    expect(deps.readShared).toHaveBeenCalledTimes(2);
    expect(state.strokes.map((s) => s.id)).toEqual(['b1']);
    expect(state.statuses.at(-1)).toBe('live');
    sync.stop();
  });
});
