import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LiveSync, socketAddress, type SocketLike, type SyncDeps } from './liveSync';

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onclose: SocketLike['onclose'] = null;
  onerror: SocketLike['onerror'] = null;
  closed = false;
  constructor(readonly url: string) {}
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  frame(value: unknown) {
    this.onmessage?.({ data: typeof value === 'string' ? value : JSON.stringify(value) });
  }
  drop() {
    this.readyState = 3;
    this.onclose?.(new Event('close'));
  }
}

const field = { id: 'field_1', type: 'text' as const, x: 1, y: 1, width: 200, height: 50, label: '', value: '가' };
const syncFrame = (over: Record<string, unknown> = {}, frameFrom?: string) => ({
  type: 'plugin_event',
  plugin_id: 'velmora',
  payload: { action: 'velmora_sync', doc_id: 42, kind: 'snapshot', data: { fields: [field], strokes: [] }, ...over },
  ...(frameFrom ? { from: frameFrom } : {}),
});

let sockets: FakeSocket[];
let deps: SyncDeps & { expired: number; posted: unknown[]; refreshes: boolean[] };

function makeDeps(): typeof deps {
  const refreshes: boolean[] = [];
  const d = {
    expired: 0,
    posted: [] as unknown[],
    refreshes,
    apiBase: () => 'https://school.example:5200',
    getToken: vi.fn(async () => 'tok en/1'),
    tokenWillExpireSoon: vi.fn(async () => false),
    refreshAccessToken: vi.fn(async () => refreshes.shift() ?? true),
    openSocket: (url: string) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    postSync: vi.fn(async (_id: string | number, body: unknown) => {
      d.posted.push(body);
    }),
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
    ['its own id in the payload', syncFrame({ from: 'me' })],
    ['its own id on the frame', syncFrame({}, 'me')],
    ['another document', syncFrame({ doc_id: 43 })],
    ['another plug-in', { ...syncFrame(), plugin_id: 'schoolevents' }],
    ['another action', syncFrame({ action: 'velmora_signed' })],
    ['a frame that does not parse', '{not json'],
  ])('ignores %s', async (_name, frame) => {
    const applied = vi.fn();
    const sync = new LiveSync(42, 'me', applied, deps);
    sync.start();
    await settle();
    sockets[0].frame(frame);
    expect(applied).not.toHaveBeenCalled();
    sync.stop();
  });

  it('applies a snapshot from another signer and sends nothing back for it', async () => {
    const applied = vi.fn();
    const sync = new LiveSync('42', 'me', applied, deps);
    sync.start();
    await settle();
    sockets[0].frame(syncFrame({ from: 'other' }));
    expect(applied).toHaveBeenCalledWith({ fields: [field], strokes: [] });
    sync.localChange([field], []);
    await vi.advanceTimersByTimeAsync(500);
    expect(deps.posted).toEqual([]);

    const changed = { ...field, value: '나' };
    sync.localChange([changed], []);
    sync.localChange([changed], [{ points: [{ x: 1, y: 1 }], size: 3, isEraser: false }]);
    await vi.advanceTimersByTimeAsync(199);
    expect(deps.posted).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.posted).toEqual([{ kind: 'snapshot', data: { fields: [changed], strokes: [{ points: [{ x: 1, y: 1 }], size: 3, isEraser: false }] } }]);
    sync.stop();
  });

  it('ends with one "session-expired" after three refusals in a row', async () => {
    const sync = new LiveSync(42, 'me', () => {}, deps);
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
    sockets[2].frame(syncFrame({ from: 'other' }));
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
